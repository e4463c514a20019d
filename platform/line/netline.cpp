// TCP for a COM port's line over the system's socket primitives.
#include "platform/line/netline.h"

#include <string>
#include <vector>

#include "platform/face/syssockets.h"
#include "platform/line/binding.h"
#include "platform/program.h"

namespace platform {

namespace {

// The port a listener is bound to: the one asked for, or the free one the system chose for 0.
int BoundPort(int socket, int fallback) {
  return sys::LocalPort(socket).value_or(fallback);
}

}  // namespace

NetResult ConnectTcp(const std::string& host, int port) {
  std::string error = sys::StartSockets();
  if (!error.empty()) return Fail(std::move(error));
  std::vector<sys::SocketAddress> found = sys::Resolve(host, port, false, error);
  for (const sys::SocketAddress& address : found) {
    int s = sys::OpenSocket(address, error);
    if (s < 0) continue;
    if (sys::Connect(s, address, error)) {
      sys::NoDelay(s);
      return s;
    }
    sys::CloseSocket(s);
  }
  return Fail(std::move(error));
}

NetResult ListenForOne(const std::string& host, int port) {
  std::string error = sys::StartSockets();
  if (!error.empty()) return Fail(std::move(error));
  std::vector<sys::SocketAddress> found = sys::Resolve(host, port, true, error);
  int listener = -1;
  for (const sys::SocketAddress& address : found) {
    if (listener >= 0) break;
    int s = sys::OpenSocket(address, error);
    if (s < 0) continue;
    if (sys::BindAndListen(s, address, error)) {
      listener = s;
    } else {
      sys::CloseSocket(s);
    }
  }
  if (listener < 0) return Fail(std::move(error));

  WriteToStandardError("Waiting for a caller on " + HostAndPort(host, BoundPort(listener, port)));
  bool toldToEnd = false;
  int s = sys::AcceptOne(listener, error, toldToEnd);
  sys::CloseSocket(listener);
  if (s < 0) {
    if (toldToEnd) return Fail(std::string("no caller came before the door was told to end"));
    return Fail(std::move(error));
  }
  sys::NoDelay(s);
  return s;
}

}  // namespace platform
