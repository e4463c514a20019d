// An exclusive lock held on a lock file for the length of one commit: a POSIX record lock, so it
// also holds between machines on a network share. Waits until the lock is free.
//
// Record locks belong to the process: two FileLocks of one process on the same file do not keep
// each other out, and closing any descriptor of the lock file drops the lock. So the lock file
// is used for nothing but locking, and a process takes one lock at a time.
#pragma once
#include <string>

namespace platform {

class FileLock {
 public:
  // Locks the file of this DOS name in the current directory, creating it when missing.
  explicit FileLock(const std::string& dosName);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  bool Held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace platform
