// A line over host descriptors: its buffers, and its reads and writes over the system's
// primitives for a line's ends (platform/face/syslineends.h).
#include "platform/line/fdline.h"

#include "platform/face/syswait.h"

namespace platform {

FdLine::FdLine(int in, int out, bool owned) : in_(in), out_(out) {
  input_.reserve(kInputBuffer);
  output_.reserve(kOutputBuffer);
  parts_.reserve(kOutputBuffer);
  bool usable = false;
  ends_ = sys::TakeLineEnds(in, out, owned, usable);
  if (!usable) lost_ = true;
}

FdLine::~FdLine() = default;

void FdLine::MakeTerminalsRaw() {
  sys::MakeLineTerminalsRaw(*ends_);
}

void FdLine::SetDeviceSpeed(uint32_t bitsPerSecond) {
  if (lost_) return;
  sys::SetLineEndsSpeed(*ends_, bitsPerSecond);
}

void FdLine::Refill() {
  input_.resize(kInputBuffer);
  inputAt_ = 0;
  const long got = sys::ReadLineEnds(*ends_, input_.data(), input_.size());
  input_.resize(got > 0 ? static_cast<size_t>(got) : 0);
  // Where the wait tells the line of input, a read that took less than it could found all there
  // was.
  if (sys::WaitTellsEachEntry()) mayRead_ = got == static_cast<long>(kInputBuffer);
  if (got < 0) Lose();
}

void FdLine::Flush() {
  if (!lost_ && !sys::BeginLineWrites(*ends_)) Lose();
  while (!lost_ && outputAt_ < output_.size()) {
    sys::LineWrite wrote =
        sys::WriteLineEnds(*ends_, output_.data() + outputAt_, output_.size() - outputAt_);
    outputAt_ += wrote.taken;
    if (wrote.stop) return;
    if (wrote.lost) {
      Lose();
      if (wrote.taken == 0) return;
    }
  }
  if (outputAt_ == output_.size()) {
    output_.clear();
    parts_.clear();
    outputAt_ = 0;
  }
}

Line::WaitInterest FdLine::Interest() const {
  WaitInterest want;
  if (lost_) return want;
  want.fd = in_;
  if (out_ != in_) want.outputFd = out_;
  sys::LineWatch watch;
  watch.input = inputAt_ == input_.size();
  watch.output = outputAt_ < output_.size();
  sys::WatchLineEnds(*ends_, watch);
  want.input = watch.input;
  want.output = watch.output;
  want.event = watch.event;
  want.wakeInMs = watch.wakeInMs;
  return want;
}

void FdLine::Lose() {
  lost_ = true;
  output_.clear();
  parts_.clear();
  outputAt_ = 0;
}

bool FdLine::ByteReady() {
  if (inputAt_ == input_.size() && !lost_ && mayRead_) Refill();
  return inputAt_ < input_.size();
}

uint8_t FdLine::TakeByte() {
  if (!ByteReady()) return 0;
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
