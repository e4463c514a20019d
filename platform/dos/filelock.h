// An exclusive lock held on a lock file for the length of one commit: a POSIX record lock, so it
// also holds between machines on a network share. Waits until the lock is free.
//
// A commit never runs unlocked: a lock that cannot be taken (no directory for it, a lock file
// this user may not write, a directory of that name, a file system without record locks) ends
// the program with a run-time error, naming the file and the reason, before anything is
// written. The lock file is created writable by everyone the umask allows (0666 & ~umask), so
// every user who may write the door's files may lock them too.
//
// Record locks belong to the process: two FileLocks of one process on the same file do not keep
// each other out, and closing any descriptor of the lock file drops the lock. So the lock file
// is used for nothing but locking, and a process takes one lock at a time.
#pragma once
#include <source_location>
#include <string>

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
  bool Held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace platform
