// Held descriptors in a fixed table that the signal handlers and the exit handler can walk
// without allocating: each entry has what it takes to put its descriptor back as found.
#include "platform/posix/heldfd.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/face/syssignals.h"

namespace platform {

namespace {

constexpr int kSlots = 16;
constexpr size_t kLeaveMax = 31;
constexpr int kFatalSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGSEGV, SIGABRT, SIGBUS};

struct Slot {
  volatile sig_atomic_t used = 0;
  volatile sig_atomic_t modeChanged = 0;   // the mode in force is the program's
  volatile sig_atomic_t flagsChanged = 0;  // the flags in force are the program's
  int fd = -1;
  bool terminal = false;
  termios found{};
  termios mode{};
  int flags = 0;
  char leave[kLeaveMax + 1]{};
  size_t leaveLength = 0;
  unsigned long order = 0;  // when it was taken: the later ones are put back first
};
Slot g_slots[kSlots];
unsigned long g_taken = 0;
bool g_handlersInstalled = false;


// Async-signal-safe: only write, tcsetattr and fcntl. Each flag is cleared after its part is
// done, so a signal in the middle does that part again rather than none of it.
void PutBackSlot(Slot& slot) {
  if (slot.modeChanged) {
    WriteFully(slot.fd, slot.leave, slot.leaveLength);
    tcsetattr(slot.fd, TCSANOW, &slot.found);
    slot.modeChanged = 0;
  }
  if (slot.flagsChanged) {
    fcntl(slot.fd, F_SETFL, slot.flags);
    slot.flagsChanged = 0;
  }
}

// Every held descriptor, the last taken first.
void PutBackAll() {
  unsigned long below = ~0UL;
  for (;;) {
    int next = -1;
    for (int i = 0; i < kSlots; ++i) {
      if (!g_slots[i].used || g_slots[i].order >= below) continue;
      if (next < 0 || g_slots[i].order > g_slots[next].order) next = i;
    }
    if (next < 0) return;
    PutBackSlot(g_slots[next]);
    below = g_slots[next].order;
  }
}

// A signal that ends the program: everything is put back, then the signal takes its default
// course (end, or end with a core dump).
void OnFatalSignal(int sig) {
  int savedErrno = errno;
  PutBackAll();
  signal(sig, SIG_DFL);
  raise(sig);  // delivered when this handler returns
  errno = savedErrno;
}

void AtExit() {
  PutBackAll();
}

}  // namespace

void WriteFully(int fd, const char* bytes, size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes += n;
    size -= static_cast<size_t>(n);
  }
}

void InstallPutBackOnSignals() {
  if (g_handlersInstalled) return;
  g_handlersInstalled = true;
  std::atexit(AtExit);
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_handler = OnFatalSignal;
  for (int sig : kFatalSignals) {
    struct sigaction previous {};
    if (sigaction(sig, nullptr, &previous) != 0) continue;
    // A signal that the program was started to ignore (nohup) stays ignored.
    if (previous.sa_handler == SIG_IGN) continue;
    sigaction(sig, &action, nullptr);
  }
}

namespace sys {

void PutBackOnEndingSignals() {
  InstallPutBackOnSignals();
}

}  // namespace sys

std::unique_ptr<HeldFd> HeldFd::Take(int fd) {
  InstallPutBackOnSignals();
  int flags = fcntl(fd, F_GETFL);
  if (flags < 0) return nullptr;
  for (int i = 0; i < kSlots; ++i) {
    Slot& slot = g_slots[i];
    if (slot.used) continue;
    slot.fd = fd;
    slot.flags = flags;
    slot.terminal = isatty(fd) && tcgetattr(fd, &slot.found) == 0;
    slot.mode = slot.found;
    slot.leaveLength = 0;
    slot.modeChanged = 0;
    slot.flagsChanged = 0;
    slot.order = ++g_taken;
    slot.used = 1;
    return std::unique_ptr<HeldFd>(new HeldFd(i));
  }
  return nullptr;
}

HeldFd::~HeldFd() {
  PutBack();
  g_slots[slot_].used = 0;
}

int HeldFd::Fd() const {
  return g_slots[slot_].fd;
}

bool HeldFd::IsTerminal() const {
  return g_slots[slot_].terminal;
}

const termios& HeldFd::Found() const {
  return g_slots[slot_].found;
}

void HeldFd::ChangeMode(const termios& mode, std::string_view enter, std::string_view leave) {
  Slot& slot = g_slots[slot_];
  if (!slot.terminal) return;
  slot.leaveLength = std::min(leave.size(), kLeaveMax);
  std::memcpy(slot.leave, leave.data(), slot.leaveLength);
  slot.mode = mode;
  slot.modeChanged = 1;  // before the change, so that a signal now puts it back
  tcsetattr(slot.fd, TCSANOW, &slot.mode);
  WriteFully(slot.fd, enter.data(), enter.size());
}

void HeldFd::SetSpeed(speed_t speed) {
  Slot& slot = g_slots[slot_];
  if (!slot.terminal || !slot.modeChanged) return;
  cfsetispeed(&slot.mode, speed);
  cfsetospeed(&slot.mode, speed);
  tcsetattr(slot.fd, TCSANOW, &slot.mode);
}

void HeldFd::SetNonBlocking() {
  Slot& slot = g_slots[slot_];
  slot.flagsChanged = 1;
  fcntl(slot.fd, F_SETFL, slot.flags | O_NONBLOCK);
}

void HeldFd::PutBack() {
  PutBackSlot(g_slots[slot_]);
}

termios RawLineMode(termios mode) {
  mode.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                         IXON | IXOFF);
  mode.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  mode.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  mode.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  mode.c_cflag |= CS8 | CREAD;
  mode.c_cc[VMIN] = 1;
  mode.c_cc[VTIME] = 0;
  return mode;
}

}  // namespace platform
