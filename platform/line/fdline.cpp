#include "platform/line/fdline.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/posix/heldfd.h"

namespace platform {

namespace {

void OnBrokenPipe(int) {}

// A write to a pipe or socket that nobody reads any more fails with EPIPE, which the line
// takes as a lost carrier, instead of ending the program. A handler, unlike ignoring the
// signal, is not passed on to the programs the door starts. A program started to ignore the
// signal keeps ignoring it.
void CatchBrokenPipes() {
  static bool done = false;
  if (done) return;
  done = true;
  struct sigaction previous {};
  if (sigaction(SIGPIPE, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN) return;
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_handler = OnBrokenPipe;
  sigaction(SIGPIPE, &action, nullptr);
}

bool WouldBlock(int error) {
  return error == EAGAIN || error == EWOULDBLOCK;
}

}  // namespace

FdLine::FdLine(int in, int out, bool owned) : in_(in), out_(out), owned_(owned) {
  CatchBrokenPipes();
  input_.reserve(kInputBuffer);
  output_.reserve(kOutputBuffer);
  parts_.reserve(kOutputBuffer);
  // Both are held before either is changed: standard input and output may share one open file,
  // whose flags then come back as they were whichever is put back last.
  held_.push_back(HeldFd::Take(in));
  if (out != in) held_.push_back(HeldFd::Take(out));
  for (auto& held : held_) {
    if (!held) lost_ = true;  // a descriptor that is not open is no line
  }
  if (lost_) return;
  for (auto& held : held_) held->SetNonBlocking();
}

FdLine::~FdLine() {
  held_.clear();
  if (owned_) {
    close(in_);
    if (out_ != in_) close(out_);
  }
}

void FdLine::Lose() {
  lost_ = true;
  output_.clear();
  parts_.clear();
  outputAt_ = 0;
}

void FdLine::Refill() {
  input_.resize(kInputBuffer);
  ssize_t got;
  do {
    got = read(in_, input_.data(), input_.size());
  } while (got < 0 && errno == EINTR);
  int error = errno;
  input_.resize(got > 0 ? static_cast<size_t>(got) : 0);
  inputAt_ = 0;
  mayRead_ = got == static_cast<ssize_t>(kInputBuffer);
  if (got == 0 || (got < 0 && !WouldBlock(error))) Lose();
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

void FdLine::Flush() {
  while (!lost_ && outputAt_ < output_.size()) {
    ssize_t sent = write(out_, output_.data() + outputAt_, output_.size() - outputAt_);
    if (sent < 0 && errno == EINTR) continue;
    if (sent < 0 && WouldBlock(errno)) return;
    if (sent <= 0) {
      Lose();
      return;
    }
    outputAt_ += static_cast<size_t>(sent);
  }
  if (outputAt_ == output_.size()) {
    output_.clear();
    parts_.clear();
    outputAt_ = 0;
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

Line::WaitInterest FdLine::Interest() const {
  WaitInterest want;
  if (lost_) return want;
  want.fd = in_;
  want.input = inputAt_ == input_.size();
  want.output = outputAt_ < output_.size();
  if (out_ != in_) want.outputFd = out_;
  return want;
}

}  // namespace platform
