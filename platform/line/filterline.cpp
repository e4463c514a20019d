// What a line over another line does the same whatever it changes.
#include "platform/line/filterline.h"

namespace platform {

// Draws inner bytes through Filter until one yields data, which stays in a one-byte slot until
// TakeByte empties it.
bool FilterLine::ByteReady() {
  while (!hasData_ && inner_->ByteReady()) hasData_ = Filter(inner_->TakeByte(), &data_);
  return hasData_;
}

uint8_t FilterLine::TakeByte() {
  if (!ByteReady()) return 0;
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
  // The first flush may have made room inside, so what is still held gets a second try.
  MoveHeld();
  inner_->Flush();
}

Line::WaitInterest FilterLine::Interest() const {
  WaitInterest want = inner_->Interest();
  // The slot must empty before more input is read.
  if (hasData_) want.input = false;
  if (Holding() && want.fd >= 0) want.output = true;
  return want;
}

}  // namespace platform
