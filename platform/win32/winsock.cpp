// Winsock, started once; it stays up until the program ends.
#include "platform/win32/winsock.h"

namespace platform {

bool StartWinsock() {
  static const bool started = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return started;
}

}  // namespace platform
