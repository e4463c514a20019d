// An exclusive POSIX record lock on a lock file in the current directory.
#include "platform/dos/filelock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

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
  // blocking in the open, so that a FIFO of the name cannot hold the program. A symbolic link of
  // the name is never followed: in a directory that a group may write, a member could otherwise
  // point it anywhere and have the door create or lock a file there.
  int fd = ::open(path->c_str(),
                  O_RDWR | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW, 0666);
  if (fd < 0) {
    int err = errno;
    if (err == ELOOP) LockFailed(kAccessDenied, dosName, "is a symbolic link", where);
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
  if (readFd_ >= 0) ::close(readFd_);
  ::close(fd_);
}

namespace {

constexpr size_t kMaxContents = 64 * 1024;
constexpr size_t kDirectAlignment = 4096;

// Reads up to kMaxContents from the start of fd; nothing on a failure.
std::optional<std::string> ReadFrom(int fd) {
  void* raw = nullptr;
  if (::posix_memalign(&raw, kDirectAlignment, kMaxContents) != 0) return std::nullopt;
  std::unique_ptr<char, decltype(&std::free)> buffer(static_cast<char*>(raw), &std::free);
  ssize_t n;
  do {
    n = ::pread(fd, buffer.get(), kMaxContents, 0);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return std::nullopt;
  return std::string(buffer.get(), static_cast<size_t>(n));
}

}  // namespace

std::optional<std::string> FileLock::ReadContents() {
  if (fd_ < 0) return std::nullopt;
  if (readFd_ < 0) {
    // A fresh open reaches the file as it is now; O_DIRECT keeps the page cache out of it. File
    // systems without direct I/O refuse the flag (EINVAL) and are read the ordinary way.
    std::string path = "/proc/self/fd/" + std::to_string(fd_);
    readFd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_DIRECT);
    if (readFd_ < 0 && errno == EINVAL) {
      readFd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    }
    if (readFd_ < 0) return ReadFrom(fd_);
  }
  std::optional<std::string> bytes = ReadFrom(readFd_);
  return bytes ? bytes : ReadFrom(fd_);
}

int FileLock::WriteContents(std::string_view bytes, bool sync) {
  if (fd_ < 0) return EBADF;
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::pwrite(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    done += static_cast<size_t>(n);
  }
  if (::ftruncate(fd_, static_cast<off_t>(bytes.size())) != 0) return errno;
  // A file system that cannot sync this file (EINVAL) has nothing to wait for.
  if (sync && ::fdatasync(fd_) != 0 && errno != EINVAL) return errno;
  return 0;
}

}  // namespace platform
