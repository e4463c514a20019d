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
  NetResult result;
  result.error = sys::StartSockets();
  if (!result.error.empty()) return result;
  std::vector<sys::SocketAddress> found = sys::Resolve(host, port, false, result.error);
  for (const sys::SocketAddress& address : found) {
    if (result.fd >= 0) break;
    int s = sys::OpenSocket(address, result.error);
    if (s < 0) continue;
    if (sys::Connect(s, address, result.error)) {
      sys::NoDelay(s);
      result.fd = s;
      result.error.clear();
    } else {
      sys::CloseSocket(s);
    }
  }
  return result;
}

NetResult ListenForOne(const std::string& host, int port) {
  NetResult result;
  result.error = sys::StartSockets();
  if (!result.error.empty()) return result;
  std::vector<sys::SocketAddress> found = sys::Resolve(host, port, true, result.error);
  int listener = -1;
  for (const sys::SocketAddress& address : found) {
    if (listener >= 0) break;
    int s = sys::OpenSocket(address, result.error);
    if (s < 0) continue;
    if (sys::BindAndListen(s, address, result.error)) {
      listener = s;
    } else {
      sys::CloseSocket(s);
    }
  }
  if (listener < 0) return result;

  WriteToStandardError("Waiting for a caller on " + HostAndPort(host, BoundPort(listener, port)));
  bool toldToEnd = false;
  int s = sys::AcceptOne(listener, result.error, toldToEnd);
  if (s < 0) {
    if (toldToEnd) result.error = "no caller came before the door was told to end";
  } else {
    sys::NoDelay(s);
    result.fd = s;
    result.error.clear();
  }
  sys::CloseSocket(listener);
  return result;
}

}  // namespace platform
