// Terminal devices as callers' serial lines on POSIX.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/face/sysserial.h"

namespace platform::sys {

Result<int, std::string> OpenSerialDevice(const std::string& path) {
  // Not blocking on the open either: a modem line without carrier would hold it.
  int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return Fail(std::string(std::strerror(errno)));
  if (!isatty(fd)) {
    close(fd);
    return Fail(std::string("not a terminal device"));
  }
  return fd;
}

std::optional<bool> CarrierDetect(int fd) {
  int status = 0;
  if (ioctl(fd, TIOCMGET, &status) != 0) return std::nullopt;
  return (status & TIOCM_CAR) != 0;
}

bool SerialPortMayStaySilent() {
  return false;
}

}  // namespace platform::sys
