// An exclusive POSIX record lock on a lock file in the current directory.
#include "platform/dos/filelock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/dos/files.h"
#include "platform/program.h"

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

// Ends the program with a run-time error that names the lock file and why it cannot be locked.
[[noreturn]] void LockFailed(int code, const std::string& dosName, const std::string& reason,
                             const std::source_location& where) {
  NoteFailure(code, dosName + ": cannot be locked: " + reason);
  RunError(code, where);
}

}  // namespace

FileLock::FileLock(const std::string& dosName, std::source_location where) {
  NoteFailure(kOk, "");
  std::optional<std::string> path = PathForWrite(dosName);
  if (!path) LockFailed(kPathNotFound, dosName, std::strerror(ENOENT), where);
  // Writable by every user the umask lets write it: nodes run as different users share it. Not
  // blocking in the open, so that a FIFO of the name cannot hold the program.
  int fd = ::open(path->c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0666);
  if (fd < 0) {
    int err = errno;
    LockFailed(err == ENOENT ? kPathNotFound : kAccessDenied, dosName, std::strerror(err), where);
  }
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    LockFailed(kAccessDenied, dosName, "not an ordinary file", where);
  }
  if (SetLock(fd, F_WRLCK, F_SETLKW) != 0) {
    // ENOLCK or EINVAL where the file system keeps no record locks.
    int err = errno;
    ::close(fd);
    LockFailed(kAccessDenied, dosName, std::strerror(err), where);
  }
  fd_ = fd;
}

FileLock::~FileLock() {
  if (fd_ < 0) return;
  SetLock(fd_, F_UNLCK, F_SETLK);
  ::close(fd_);
}

}  // namespace platform
