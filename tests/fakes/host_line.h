// For tests of the host machine's lines on POSIX: a listening socket on the loopback, and the
// byte a COM port's UART got from the machine's wait.
#pragma once
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

#include "platform/hw/uart_regs.h"
#include "platform/pc.h"

namespace fakes {

// A TCP socket listening on the loopback, at address: on a port the system chose (port).
struct Listener {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  int port = 0;
  sockaddr_in address{};
  Listener() {
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(fd, 1);
    socklen_t size = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    port = ntohs(address.sin_port);
  }
  ~Listener() {
    if (fd >= 0) close(fd);
  }
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;
};

// The byte that the machine's wait brought into COM port com's UART, or -1 for none in 5 s.
inline int Received(platform::Pc& pc, int com) {
  namespace uart = platform::uart;
  uint16_t base = uart::kComPorts[com - 1].base;
  for (int i = 0; i < 50; ++i) {
    pc.WaitForInput(100);
    if (pc.hardware.bus.In8(base + uart::Reg::kLsr) & uart::Lsr::kDataReady)
      return pc.hardware.bus.In8(base + uart::Reg::kRbr);
  }
  return -1;
}

}  // namespace fakes
