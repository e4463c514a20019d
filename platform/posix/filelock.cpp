// An exclusive POSIX record lock on a lock file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/face/sysfiles.h"

namespace platform::sys {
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

// Not blocking in the open, so that a FIFO of the name cannot hold the program.
Result<FileHandle, Fault> OpenLockFile(const std::string& hostPath) {
  int fd = ::open(hostPath.c_str(),
                  O_RDWR | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW, 0666);
  if (fd < 0) {
    int err = errno;
    return Fail(err == ELOOP ? Fault{FaultKind::kAccessDenied, 0, "is a symbolic link"}
                             : FaultOfErrno(FaultKind::kAccessDenied, err));
  }
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return Fail(Fault{FaultKind::kAccessDenied, 0, "not an ordinary file"});
  }
  return FileHandle{fd};
}

// ENOLCK or EINVAL where the file system keeps no record locks.
Result<FileHandle, Fault> LockWhole(FileHandle opened) {
  int fd = static_cast<int>(opened);
  if (SetLock(fd, F_WRLCK, F_SETLKW) != 0) {
    int err = errno;
    ::close(fd);
    return Fail(FaultOfErrno(FaultKind::kAccessDenied, err));
  }
  return opened;
}

// EAGAIN or EACCES while another process holds a lock on the file.
Result<std::optional<FileHandle>, Fault> TryLockWhole(FileHandle opened) {
  int fd = static_cast<int>(opened);
  if (SetLock(fd, F_WRLCK, F_SETLK) != 0) {
    int err = errno;
    ::close(fd);
    if (err == EAGAIN || err == EACCES) return std::optional<FileHandle>();
    return Fail(FaultOfErrno(FaultKind::kAccessDenied, err));
  }
  return std::optional<FileHandle>(opened);
}

// Made 0700, as the monitor's sockets beside the locks want it.
Done MakeRunDirectory(const std::string& hostPath) {
  if (::mkdir(hostPath.c_str(), 0700) != 0 && errno != EEXIST) {
    return Fail(FaultOfErrno(FaultKind::kPathNotFound, errno));
  }
  struct stat st;
  if (::lstat(hostPath.c_str(), &st) != 0) {
    return Fail(FaultOfErrno(FaultKind::kPathNotFound, errno));
  }
  if (!S_ISDIR(st.st_mode)) return Fail(Fault{FaultKind::kAccessDenied, 0, "not a directory"});
  if (st.st_uid != ::geteuid()) {
    return Fail(Fault{FaultKind::kAccessDenied, 0, "belongs to another user"});
  }
  return {};
}

void Unlock(FileHandle locked, FileHandle reader) {
  SetLock(static_cast<int>(locked), F_UNLCK, F_SETLK);
  if (reader >= 0) ::close(static_cast<int>(reader));
  ::close(static_cast<int>(locked));
}

// Through a descriptor opened after the lock was taken, past the page cache (O_DIRECT where the
// file system offers it), so that a network share's client cannot answer from what it cached
// before this holder had the lock.
std::optional<std::string> ReadLocked(FileHandle locked, FileHandle& reader) {
  const int fd = static_cast<int>(locked);
  if (reader < 0) {
    // A fresh open reaches the file as it is now; O_DIRECT keeps the page cache out of it. File
    // systems without direct I/O refuse the flag (EINVAL) and are read the ordinary way.
    std::string path = "/proc/self/fd/" + std::to_string(fd);
    reader = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_DIRECT);
    if (reader < 0 && errno == EINVAL) {
      reader = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    }
    if (reader < 0) return ReadFrom(fd);
  }
  std::optional<std::string> bytes = ReadFrom(static_cast<int>(reader));
  return bytes ? bytes : ReadFrom(fd);
}

Result<void, int> WriteLocked(FileHandle locked, std::string_view bytes, bool sync) {
  const int fd = static_cast<int>(locked);
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail(errno);
    }
    done += static_cast<size_t>(n);
  }
  if (::ftruncate(fd, static_cast<off_t>(bytes.size())) != 0) return Fail(errno);
  // A file system that cannot sync this file (EINVAL) has nothing to wait for.
  if (sync && ::fdatasync(fd) != 0 && errno != EINVAL) return Fail(errno);
  return {};
}

}  // namespace platform::sys
