// An exclusive lock on a lock file in the current directory, over the system's lock primitives:
// the checks before a lock is taken, and the run-time error when it cannot be.
#include "platform/dos/filelock.h"

#include <cerrno>

#include "platform/dos/files.h"
#include "platform/face/sysfiles.h"
#include "platform/program.h"

namespace platform {
namespace {

// Ends the program with a run-time error that names the lock file and why it cannot be locked.
[[noreturn]] void LockFailed(int code, const std::string& dosName, const std::string& reason,
                             const std::source_location& where) {
  RunError(code, dosName + ": cannot be locked: " + reason, where);
}

}  // namespace

FileLock::FileLock(const std::string& dosName, std::source_location where) {
  std::optional<std::string> path = PathForWrite(dosName);
  if (!path) LockFailed(kPathNotFound, dosName, sys::ErrnoReason(ENOENT), where);
  // Writable by every user the umask lets write it: nodes run as different users share it. A
  // symbolic link of the name is never followed: in a directory that a group may write, a member
  // could otherwise point it anywhere and have the door create or lock a file there.
  Result<sys::FileHandle, sys::Fault> opened = sys::OpenLockFile(*path);
  if (!opened) {
    const sys::Fault& fault = opened.error();
    LockFailed(fault.err == ENOENT ? kPathNotFound : kAccessDenied, dosName, fault.reason, where);
  }
  Result<sys::FileHandle, sys::Fault> locked = sys::LockWhole(*opened);
  if (!locked) LockFailed(kAccessDenied, dosName, locked.error().reason, where);
  fd_ = *locked;
}

FileLock::~FileLock() {
  if (fd_ != sys::kNoFile) sys::Unlock(fd_, readFd_);
}

std::optional<std::string> FileLock::ReadContents() {
  if (fd_ == sys::kNoFile) return std::nullopt;
  return sys::ReadLocked(fd_, readFd_);
}

Result<void, int> FileLock::WriteContents(std::string_view bytes, bool sync) {
  if (fd_ == sys::kNoFile) return Fail(EBADF);
  return sys::WriteLocked(fd_, bytes, sync);
}

}  // namespace platform
