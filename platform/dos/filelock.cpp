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
  sys::Fault fault;
  sys::FileHandle opened = sys::OpenLockFile(*path, fault);
  if (opened == sys::kNoFile) {
    LockFailed(fault.err == ENOENT ? kPathNotFound : kAccessDenied, dosName, fault.reason, where);
  }
  sys::FileHandle locked = sys::LockWhole(opened, fault);
  if (locked == sys::kNoFile) LockFailed(kAccessDenied, dosName, fault.reason, where);
  fd_ = locked;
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
  // The system's write tells 0 when the file has the bytes.
  if (int err = sys::WriteLocked(fd_, bytes, sync); err != 0) return Fail(err);
  return {};
}

}  // namespace platform
