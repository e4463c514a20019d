// A pseudo-terminal whose master side the test holds, as the caller's or the sysop's terminal
// emulator would; the slave side is opened by its path as often as the test needs, as a line, a
// terminal or a second descriptor to watch its settings through.
#pragma once
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <stdexcept>
#include <string>
#include <string_view>

namespace fakes {

class Pty {
 public:
  Pty() {
    master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
      if (master >= 0) ::close(master);
      throw std::runtime_error("no pseudo-terminal");
    }
    path = ::ptsname(master);
  }
  ~Pty() {
    if (master >= 0) ::close(master);
  }
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;

  // The slave side opened once more (not made the controlling terminal unless flags say so);
  // -1 when it cannot be.
  int OpenSlave(int flags = O_NOCTTY) const { return ::open(path.c_str(), O_RDWR | flags); }

  // Everything the slave side has sent so far: what arrives until 20 ms pass without a byte.
  std::string Sent() const {
    std::string out;
    char buffer[4096];
    pollfd p{master, POLLIN, 0};
    while (::poll(&p, 1, 20) > 0 && (p.revents & POLLIN)) {
      ssize_t n = ::read(master, buffer, sizeof buffer);
      if (n <= 0) break;
      out.append(buffer, static_cast<size_t>(n));
    }
    return out;
  }

  // Bytes typed at the terminal, all of them or an exception.
  void Type(std::string_view bytes) const {
    if (::write(master, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
      throw std::runtime_error("typing at the pseudo-terminal failed");
  }

  // The terminal emulator goes away: the slave side is hung up.
  void HangUp() {
    ::close(master);
    master = -1;
  }

  int master = -1;
  std::string path;  // of the slave side
};

}  // namespace fakes
