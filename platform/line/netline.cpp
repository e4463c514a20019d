// TCP for a COM port's line over the system's socket primitives.
#include "platform/line/netline.h"

#include <optional>
#include <string>
#include <vector>

#include "platform/face/syssockets.h"
#include "platform/line/binding.h"
#include "platform/program.h"

namespace platform {

namespace {

// The port a listener is bound to: the one asked for, or the free one the system chose for 0.
int BoundPort(int socket, int fallback) {
  std::optional<sys::SocketEnd> local = sys::LocalEnd(socket);
  return local ? local->port : fallback;
}

}  // namespace

NetResult ConnectTcp(const std::string& host, int port) {
  if (Result<void, std::string> started = sys::StartSockets(); !started) {
    return Fail(started.error());
  }
  Result<std::vector<sys::SocketAddress>, std::string> found = sys::Resolve(host, port, false);
  if (!found) return Fail(found.error());
  // Each address in turn; when none connects, the last one's failure says why.
  std::string error;
  for (const sys::SocketAddress& address : *found) {
    Result<int, std::string> s = sys::OpenSocket(address);
    if (!s) {
      error = s.error();
      continue;
    }
    if (Result<void, std::string> connected = sys::Connect(*s, address); connected) {
      sys::NoDelay(*s);
      return *s;
    } else {
      error = connected.error();
    }
    sys::CloseSocket(*s);
  }
  return Fail(std::move(error));
}

NetResult ListenForOne(const std::string& host, int port) {
  if (Result<void, std::string> started = sys::StartSockets(); !started) {
    return Fail(started.error());
  }
  Result<std::vector<sys::SocketAddress>, std::string> found = sys::Resolve(host, port, true);
  if (!found) return Fail(found.error());
  // The first address that takes the listener; when none does, the last one's failure says why.
  std::string error;
  int listener = -1;
  for (const sys::SocketAddress& address : *found) {
    Result<int, std::string> s = sys::OpenSocket(address);
    if (!s) {
      error = s.error();
      continue;
    }
    if (Result<void, std::string> bound = sys::BindAndListen(*s, address); bound) {
      listener = *s;
      break;
    } else {
      error = bound.error();
    }
    sys::CloseSocket(*s);
  }
  if (listener < 0) return Fail(std::move(error));

  WriteToStandardError("Waiting for a caller on " + HostAndPort(host, BoundPort(listener, port)));
  Result<int, sys::NoCaller> s = sys::AcceptOne(listener);
  sys::CloseSocket(listener);
  if (!s) {
    if (s.error().toldToEnd) {
      return Fail(std::string("no caller came before the door was told to end"));
    }
    return Fail(s.error().reason);
  }
  sys::NoDelay(*s);
  return *s;
}

}  // namespace platform
