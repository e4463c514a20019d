// Appending whole lines to a shared log file on POSIX: in one write, each writer in its turn.

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/face/syslog.h"

namespace platform::sys {
namespace {

// Takes or lets go of a write lock on the whole file, without waiting.
bool SetTurn(int fd, short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;
  int result;
  do {
    result = ::fcntl(fd, F_SETLK, &lock);
  } while (result != 0 && errno == EINTR);
  return result == 0;
}

// The writers of an ordinary file take turns through a lock on it, each held for one line, so
// that one whose line does not fit can take it back before another appends. A lock held longer
// than a few milliseconds is not the door's (any reader of the log can take one): the line then
// goes without it, as one append still.
bool TakeTurn(int fd) {
  constexpr int kTries = 50;
  for (int tries = 1;; ++tries) {
    if (SetTurn(fd, F_WRLCK)) return true;
    // ENOLCK or EINVAL where the file system keeps no record locks.
    if ((errno != EAGAIN && errno != EACCES) || tries == kTries) return false;
    struct timespec pause = {0, 1000 * 1000};
    ::nanosleep(&pause, nullptr);
  }
}

}  // namespace

Result<void, std::string> AppendWhole(const std::string& path, std::string_view whole) {
  // Non-blocking, so that a FIFO with no reader or a full pipe cannot hold the door up. A
  // symbolic link of the name is never followed, as with the lock file: in a directory that
  // others may write, one could otherwise point it anywhere and have the door create or fill a
  // file there. Links on the way to the file are the sysop's, and followed.
  int fd =
      ::open(path.c_str(),
             O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW, 0666);
  if (fd < 0) {
    return Fail(std::string(errno == ELOOP ? "is a symbolic link" : std::strerror(errno)));
  }
  struct stat st;
  const bool ordinary = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  const bool turn = ordinary && TakeTurn(fd);
  // Where the line starts: the end of the file, while every other writer waits for its turn.
  off_t start = turn && ::fstat(fd, &st) == 0 ? st.st_size : -1;
  std::string failure;  // what failed, once something has
  size_t done = 0;
  while (done < whole.size()) {
    ssize_t n = ::write(fd, whole.data() + done, whole.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      failure = n < 0 ? std::strerror(errno) : "nothing written";
      break;
    }
  }
  if (!failure.empty() && done > 0) {
    // A file system that fills up takes part of a line at most: that part is taken back, so
    // that the next line does not join it, unless the file has grown past it meanwhile (a
    // writer that did not wait for the turn). Where it cannot be taken back, the line is ended.
    bool undone = start >= 0 && ::fstat(fd, &st) == 0 &&
                  st.st_size == start + static_cast<off_t>(done) && ::ftruncate(fd, start) == 0;
    if (!undone) {
      ssize_t n;
      do {
        n = ::write(fd, "\n", 1);
      } while (n < 0 && errno == EINTR);
    }
  }
  if (turn) SetTurn(fd, F_UNLCK);
  if (::close(fd) != 0 && failure.empty() && errno != EINTR) failure = std::strerror(errno);
  if (!failure.empty()) return Fail(std::move(failure));
  return {};
}

}  // namespace platform::sys
