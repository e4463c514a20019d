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

// The host's line speeds, slowest first; a standard speed that is missing gets the slowest.
constexpr struct {
  uint32_t bitsPerSecond;
  speed_t speed;
} kSpeeds[] = {
    {50, B50},       {75, B75},         {110, B110},       {134, B134},     {150, B150},
    {200, B200},     {300, B300},       {600, B600},       {1200, B1200},   {1800, B1800},
    {2400, B2400},   {4800, B4800},     {9600, B9600},     {19200, B19200}, {38400, B38400},
    {57600, B57600}, {115200, B115200}, {230400, B230400},
};

speed_t LineSpeed(uint32_t bitsPerSecond) {
  for (const auto& s : kSpeeds) {
    if (s.bitsPerSecond == bitsPerSecond) return s.speed;
  }
  return kSpeeds[0].speed;
}

bool WouldBlock(int error) {
  return error == EAGAIN || error == EWOULDBLOCK;
}

}  // namespace

struct FdLine::Ends {
  std::vector<std::unique_ptr<HeldFd>> held;
};

FdLine::FdLine(int in, int out, bool owned)
    : in_(in), out_(out), owned_(owned), ends_(std::make_unique<Ends>()) {
  CatchBrokenPipes();
  input_.reserve(kInputBuffer);
  output_.reserve(kOutputBuffer);
  parts_.reserve(kOutputBuffer);
  // Both are held before either is changed: standard input and output may share one open file,
  // whose flags then come back as they were whichever is put back last.
  std::vector<std::unique_ptr<HeldFd>>& held = ends_->held;
  held.push_back(HeldFd::Take(in));
  if (out != in) held.push_back(HeldFd::Take(out));
  for (auto& one : held) {
    if (!one) lost_ = true;  // a descriptor that is not open is no line
  }
  if (lost_) return;
  for (auto& one : held) one->SetNonBlocking();
}

FdLine::~FdLine() {
  ends_->held.clear();
  if (owned_) {
    close(in_);
    if (out_ != in_) close(out_);
  }
}

void FdLine::MakeTerminalsRaw() {
  for (auto& held : ends_->held) {
    if (held->IsTerminal()) held->ChangeMode(RawLineMode(held->Found()));
  }
}

void FdLine::SetDeviceSpeed(uint32_t bitsPerSecond) {
  for (auto& held : ends_->held) held->SetSpeed(LineSpeed(bitsPerSecond));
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
