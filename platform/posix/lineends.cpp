// A caller's line over descriptors on POSIX: a socket, a terminal, or standard input and output
// on pipes, each held (heldfd.h) so that its flags and mode come back as found.
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/face/syslineends.h"
#include "platform/posix/heldfd.h"

namespace platform::sys {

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

struct LineHold {
  int in = -1, out = -1;
  bool owned = false;
  std::vector<std::unique_ptr<HeldFd>> held;
};

void PutLineHoldBack(LineHold* ends) {
  ends->held.clear();
  if (ends->owned) {
    close(ends->in);
    if (ends->out != ends->in) close(ends->out);
  }
  delete ends;
}

LineHoldPtr TakeLineEnds(int in, int out, bool owned, bool& usable) {
  CatchBrokenPipes();
  LineHoldPtr ends(new LineHold{in, out, owned, {}});
  // Both are held before either is changed: standard input and output may share one open file,
  // whose flags then come back as they were whichever is put back last.
  std::vector<std::unique_ptr<HeldFd>>& held = ends->held;
  held.push_back(HeldFd::Take(in));
  if (out != in) held.push_back(HeldFd::Take(out));
  usable = true;
  for (auto& one : held) {
    if (!one) usable = false;  // a descriptor that is not open is no line
  }
  if (!usable) return ends;
  for (auto& one : held) one->SetNonBlocking();
  return ends;
}

long ReadLineEnds(LineHold& ends, uint8_t* buffer, size_t size) {
  ssize_t got;
  do {
    got = read(ends.in, buffer, size);
  } while (got < 0 && errno == EINTR);
  if (got > 0) return static_cast<long>(got);
  return got < 0 && WouldBlock(errno) ? 0 : -1;
}

bool BeginLineWrites(LineHold&) {
  return true;
}

LineWrite WriteLineEnds(LineHold& ends, const uint8_t* bytes, size_t size) {
  LineWrite result;
  for (;;) {
    ssize_t sent = write(ends.out, bytes, size);
    if (sent < 0 && errno == EINTR) continue;
    if (sent < 0 && WouldBlock(errno)) {
      result.stop = true;
    } else if (sent <= 0) {
      result.lost = true;
    } else {
      result.taken = static_cast<size_t>(sent);
    }
    return result;
  }
}

void WatchLineEnds(const LineHold&, LineWatch&) {}

void MakeLineTerminalsRaw(LineHold& ends) {
  for (auto& held : ends.held) {
    if (held->IsTerminal()) held->ChangeMode(RawLineMode(held->Found()));
  }
}

void SetLineEndsSpeed(LineHold& ends, uint32_t bitsPerSecond) {
  for (auto& held : ends.held) held->SetSpeed(LineSpeed(bitsPerSecond));
}

}  // namespace platform::sys
