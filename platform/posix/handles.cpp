// Descriptor kinds from fstat, and the controlling terminal compared with standard input by
// device number.
#include "platform/handles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

HandleKind KindOfHandle(int fd) {
  struct stat st {};
  if (fd < 0 || fstat(fd, &st) != 0) return HandleKind::kNotOpen;
  if (S_ISSOCK(st.st_mode)) return HandleKind::kSocket;
  if (S_ISCHR(st.st_mode) && isatty(fd)) return HandleKind::kTerminal;
  return HandleKind::kOther;
}

bool StdinIsControllingTerminal() {
  struct stat in {
  }, tty{};
  if (!isatty(STDIN_FILENO) || fstat(STDIN_FILENO, &in) != 0) return false;
  int fd = open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  bool same = fstat(fd, &tty) == 0 && tty.st_rdev == in.st_rdev;
  close(fd);
  return same;
}

}  // namespace platform
