// Descriptor kinds from fstat, the program's own descriptors from their close-on-exec flag, and
// terminals compared by the device that they stand for.
#include "platform/face/handles.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// The device number of the terminal fd is on, or 0 for none. /dev/tty has a device number of
// its own (5,0), so the terminal is asked for that of the one it stands for where it can tell.
dev_t TerminalDevice(int fd) {
  if (!isatty(fd)) return 0;
  unsigned int device = 0;
  if (ioctl(fd, TIOCGDEV, &device) == 0) return static_cast<dev_t>(device);
  struct stat status {};
  return fstat(fd, &status) == 0 && S_ISCHR(status.st_mode) ? status.st_rdev : 0;
}

// True when both descriptors are open on one file, socket, pipe or terminal.
bool SameOpenFile(int a, int b) {
  struct stat sa {};
  struct stat sb {};
  if (fstat(a, &sa) != 0 || fstat(b, &sb) != 0) return false;
  return (sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino) || SameTerminal(a, b);
}

}  // namespace

HandleKind KindOfHandle(int fd) {
  struct stat st {};
  if (fd < 0 || fstat(fd, &st) != 0) return HandleKind::kNotOpen;
  if (S_ISSOCK(st.st_mode)) return HandleKind::kSocket;
  if (S_ISCHR(st.st_mode) && isatty(fd)) return HandleKind::kTerminal;
  if (S_ISFIFO(st.st_mode)) return HandleKind::kPipe;
  return HandleKind::kOther;
}

bool IsOwnHandle(int fd) {
  if (fd < 0) return false;
  int flags = fcntl(fd, F_GETFD);
  if (flags < 0) return false;  // not open: nobody's
  if (flags & FD_CLOEXEC) return true;
  return fd == STDERR_FILENO && !SameOpenFile(fd, STDIN_FILENO) && !SameOpenFile(fd, STDOUT_FILENO);
}

bool SameTerminal(int a, int b) {
  dev_t device = TerminalDevice(a);
  return device != 0 && device == TerminalDevice(b);
}

bool IsControllingTerminal(int fd) {
  if (fd < 0 || !isatty(fd)) return false;
  int tty = open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC);
  if (tty < 0) return false;
  bool same = SameTerminal(tty, fd);
  close(tty);
  return same;
}

bool StdinIsControllingTerminal() { return IsControllingTerminal(STDIN_FILENO); }

bool HandlesAreWindows() {
  return false;
}

int StandardInputHandle() {
  return 0;
}

int StandardOutputHandle() {
  return 1;
}

bool HandleIsOpen(int fd) {
  return fcntl(fd, F_GETFL) >= 0;
}

bool IsSerialDevice(int fd) {
  return isatty(fd) != 0;
}

bool CallerMayUseOwnTerminal() {
  return true;
}

}  // namespace platform
