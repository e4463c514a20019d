// What a line over another line does the same whatever it changes.
#include "platform/line/filterline.h"

namespace platform {

// A byte found stays in data_ until TakeInput, so asking twice loses nothing.
bool FilterLine::InputWaiting() {
  while (!hasData_ && inner_->InputWaiting()) hasData_ = Feed(inner_->TakeInput(), &data_);
  return hasData_;
}

uint8_t FilterLine::TakeInput() {
  if (!InputWaiting()) return 0;
  hasData_ = false;
  return data_;
}

bool FilterLine::OutputRoom() {
  MoveHeld();
  return !Holding() && inner_->OutputRoom();
}

void FilterLine::Flush() {
  MoveHeld();
  inner_->Flush();
  if (!Holding()) return;
  // The flush may have made room in the inner line, so held bytes get a second try.
  MoveHeld();
  inner_->Flush();
}

Line::WaitInterest FilterLine::Interest() const {
  WaitInterest want = inner_->Interest();
  if (hasData_) want.input = false;
  // The inner line's own answer leaves out the bytes held here.
  if (Holding() && want.fd >= 0) want.output = true;
  return want;
}

}  // namespace platform
