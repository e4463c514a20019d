// An exclusive lock held on a lock file for the length of one commit: a POSIX record lock (on
// Windows a LockFileEx lock), so it also holds between machines on a network share. Waits until
// the lock is free.
//
// A commit never runs unlocked: a lock that cannot be taken (no directory for it, a lock file
// this user may not write, a directory of that name, a file system without record locks) ends
// the program with a run-time error, naming the file and the reason, before anything is
// written. The lock file is created writable by everyone the umask allows (0666 & ~umask), so
// every user who may write the door's files may lock them too.
//
// Record locks belong to the process: two FileLocks of one process on the same file do not keep
// each other out, and closing any descriptor of the lock file drops the lock. So a process takes
// one lock at a time, and the lock file holds nothing but what the holder keeps in it for the
// next one (ReadContents, WriteContents); a lock file that is a symbolic link is refused.
// Windows locks belong to a handle instead; there the FileLocks of one process on one file share
// its handle and its lock, which goes with the last of them, so they do not keep each other out
// either.
#pragma once
#include <cstdint>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace platform {

class FileLock {
 public:
  // Locks the file of this DOS name in the current directory, creating it when missing; a lock
  // that cannot be taken is a run-time error at where.
  explicit FileLock(const std::string& dosName,
                    std::source_location where = std::source_location::current());
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  bool Held() const { return fd_ != -1; }

  // What the lock file holds, as the last holder wrote it, up to 64 KiB; nothing when it cannot
  // be read. Read through a descriptor opened after the lock was taken, past the page cache
  // (O_DIRECT where the file system offers it), so that a network share's client cannot answer
  // from what it cached before this holder had the lock.
  std::optional<std::string> ReadContents();
  // Replaces what the lock file holds, in place. With sync set, waits until the file system has
  // it (fdatasync), so that the next holder on any machine reads it. Fails with the errno.
  Result<void, int> WriteContents(std::string_view bytes, bool sync);

 private:
  intptr_t fd_ = -1;      // a descriptor, or on Windows the shared lock's HANDLE
  intptr_t readFd_ = -1;  // kept open until the lock goes: closing it would let go of the lock
};

}  // namespace platform
