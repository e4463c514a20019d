// Another node, in a child process of its own, that holds node numbers as a running door
// server's node does: until it ends, or is killed. (A process never keeps itself out of its own
// record locks, so the nodes a test needs beside its own are children.)
#pragma once
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <utility>

#include "platform/dos/nodenumbers.h"

namespace fakes {

class NodeHolder {
 public:
  // A node that takes its number as the door does (first 0), or, with a range, one that holds
  // numbers first to last by their lock files directly.
  explicit NodeHolder(int first = 0, int last = 0) {
    int ready[2];
    if (::pipe(ready) != 0 || ::pipe(hold_) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      ::close(hold_[1]);
      int got = first == 0 ? Take() : Hold(first, last);
      ssize_t sent = ::write(ready[1], &got, sizeof got);
      // Holds until the parent says to end (later children hold the pipe's other end too, so
      // its close would never be seen), or kills it.
      char byte;
      ssize_t told = sent == sizeof got ? ::read(hold_[0], &byte, 1) : 0;
      ::_exit(told == 1 ? 0 : 1);
    }
    ::close(ready[1]);
    ::close(hold_[0]);
    if (::read(ready[0], &number_, sizeof number_) != sizeof number_) number_ = -1;
    ::close(ready[0]);
  }
  ~NodeHolder() { End(); }
  NodeHolder(const NodeHolder&) = delete;
  NodeHolder& operator=(const NodeHolder&) = delete;

  // The number the node took (-1: none, 0: all were busy), or with a range how many it holds.
  int Number() const { return number_; }
  // The node ends as a program ends.
  void End() { Stop(0); }
  // The node is killed: nothing of its own runs.
  void Kill() { Stop(SIGKILL); }

 private:
  static int Take() {
    static platform::NodeNumberLock held;  // held until the process ends
    platform::Result<platform::NodeNumberLock, platform::NoNodeNumber> taken =
        platform::TakeNodeNumber();
    if (!taken) return taken.error().allBusy ? 0 : -1;
    held = std::move(*taken);
    return held.Number();
  }
  static int Hold(int first, int last) {
    ::mkdir(platform::kNodeRunDir, 0700);
    int held = 0;
    for (int n = first; n <= last; ++n) {
      std::string path = std::string(platform::kNodeRunDir) + "/node" + std::to_string(n) + ".lock";
      int fd = ::open(path.c_str(), O_RDWR | O_CREAT, 0666);
      struct flock lock {};
      lock.l_type = F_WRLCK;
      lock.l_whence = SEEK_SET;
      if (fd >= 0 && ::fcntl(fd, F_SETLK, &lock) == 0) ++held;
    }
    return held;
  }
  void Stop(int signal) {
    if (pid_ <= 0) return;
    if (signal != 0) {
      ::kill(pid_, signal);
    } else {
      if (::write(hold_[1], "x", 1) != 1) ::kill(pid_, SIGKILL);
    }
    ::close(hold_[1]);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
  }

  pid_t pid_ = -1;
  int hold_[2] = {-1, -1};
  int number_ = -1;
};

}  // namespace fakes
