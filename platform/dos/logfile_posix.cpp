// Appending whole lines to a shared log file on POSIX.
#include "platform/dos/logfile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace platform {

std::string AppendLine(const std::string& path, std::string_view line) {
  if (path.empty()) return "no file named";
  std::string whole(line);
  whole += '\n';
  // Non-blocking, so that a FIFO with no reader or a full pipe cannot hold the door up.
  int fd =
      ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
  if (fd < 0) return std::strerror(errno);
  std::string failure;
  size_t done = 0;
  while (done < whole.size()) {
    ssize_t n = ::write(fd, whole.data() + done, whole.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      // A file system that is full takes part of a line at most; the rest is not forced on it.
      failure = n < 0 ? std::strerror(errno) : "nothing written";
      break;
    }
  }
  if (::close(fd) != 0 && failure.empty() && errno != EINTR) failure = std::strerror(errno);
  return failure;
}

}  // namespace platform
