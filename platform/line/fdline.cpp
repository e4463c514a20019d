// A line over host descriptors: its buffers, the same on every system.
#include "platform/line/fdline.h"

namespace platform {

void FdLine::Lose() {
  lost_ = true;
  output_.clear();
  parts_.clear();
  outputAt_ = 0;
}

bool FdLine::InputWaiting() {
  if (inputAt_ == input_.size() && !lost_ && mayRead_) Refill();
  return inputAt_ < input_.size();
}

uint8_t FdLine::TakeInput() {
  if (!InputWaiting()) return 0;
  return input_[inputAt_++];
}

// A full buffer first tries to make room, so that a line that takes bytes quickly never makes
// the sender wait for the machine's next wait.
bool FdLine::OutputRoom() {
  if (lost_) return true;
  if (output_.size() - outputAt_ >= kOutputBuffer) Flush();
  return lost_ || output_.size() - outputAt_ < kOutputBuffer;
}

void FdLine::Put(uint8_t byte, OutputPart part) {
  if (lost_) return;
  mayRead_ = true;
  if (output_.size() == kOutputBuffer && outputAt_ > 0) {
    const auto written = static_cast<std::ptrdiff_t>(outputAt_);
    output_.erase(output_.begin(), output_.begin() + written);
    parts_.erase(parts_.begin(), parts_.begin() + written);
    outputAt_ = 0;
  }
  if (output_.size() < kOutputBuffer) {
    output_.push_back(byte);
    parts_.push_back(part);
  }
}

// What a write left of a character whose first bytes went out stays, and so does the line's
// protocol; the rest is dropped, in place.
bool FdLine::PurgeOutput() {
  PurgeFilter filter;
  size_t kept = outputAt_;
  for (size_t at = outputAt_; at < output_.size(); ++at) {
    if (!filter.Keep(parts_[at])) continue;
    output_[kept] = output_[at];
    parts_[kept] = parts_[at];
    ++kept;
  }
  output_.resize(kept);
  parts_.resize(kept);
  if (outputAt_ == output_.size()) {
    output_.clear();
    parts_.clear();
    outputAt_ = 0;
  }
  return filter.LastKept();
}

bool FdLine::Carrier() {
  return !lost_;
}

}  // namespace platform
