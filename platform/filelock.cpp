// An exclusive POSIX record lock on a lock file in the current directory.
#include "platform/filelock.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files.h"

namespace platform {
namespace {

int SetLock(int fd, short type, int command) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;  // the whole file, however long it grows
  int result;
  do {
    result = ::fcntl(fd, command, &lock);
  } while (result != 0 && errno == EINTR);
  return result;
}

}  // namespace

FileLock::FileLock(const std::string& dosName) {
  std::optional<std::string> path = PathForWrite(dosName);
  if (!path) return;
  int fd = ::open(path->c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;
  if (SetLock(fd, F_WRLCK, F_SETLKW) != 0) {
    ::close(fd);
    return;
  }
  fd_ = fd;
}

FileLock::~FileLock() {
  if (fd_ < 0) return;
  SetLock(fd_, F_UNLCK, F_SETLK);
  ::close(fd_);
}

}  // namespace platform
