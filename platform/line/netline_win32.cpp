// TCP through Winsock. Every socket is made not inheritable, so that the programs the door
// starts (the shell) hold none of them and a caller's connection ends when the door lets go.
#include <winsock2.h>
#include <ws2tcpip.h>

#include "platform/hangup.h"
#include "platform/line/binding.h"
#include "platform/line/netline.h"
#include "platform/program.h"
#include "platform/win32/winsock.h"
#include "platform/win32/winsys.h"

namespace platform {

namespace {

// While the trial listener waits for its caller it looks this often whether the door was told
// to end (the console's control handler records that from a thread of its own).
constexpr DWORD kHangupLookMs = 250;

addrinfo* Resolve(const std::string& host, int port, bool passive, std::string& error) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV | (passive ? AI_PASSIVE : 0);
  addrinfo* found = nullptr;
  int status = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
  if (status != 0) {
    error = win32::SystemErrorText(static_cast<DWORD>(status));
    return nullptr;
  }
  return found;
}

SOCKET NewSocket(const addrinfo* a) {
  return WSASocketW(a->ai_family, a->ai_socktype, a->ai_protocol, nullptr, 0,
                    WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
}

// Sends each small write at once: a caller's echo must not wait for more to come.
void NoDelay(SOCKET s) {
  BOOL on = TRUE;
  setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
}

int BoundPort(SOCKET s, int fallback) {
  sockaddr_storage address{};
  int size = sizeof address;
  if (getsockname(s, reinterpret_cast<sockaddr*>(&address), &size) != 0) return fallback;
  if (address.ss_family == AF_INET)
    return ntohs(reinterpret_cast<sockaddr_in*>(&address)->sin_port);
  if (address.ss_family == AF_INET6)
    return ntohs(reinterpret_cast<sockaddr_in6*>(&address)->sin6_port);
  return fallback;
}

std::string LastError() {
  return win32::SystemErrorText(static_cast<DWORD>(WSAGetLastError()));
}

}  // namespace

NetResult ConnectTcp(const std::string& host, int port) {
  NetResult result;
  if (!StartWinsock()) {
    result.error = "Winsock did not start";
    return result;
  }
  addrinfo* found = Resolve(host, port, false, result.error);
  for (addrinfo* a = found; a != nullptr && result.fd < 0; a = a->ai_next) {
    SOCKET s = NewSocket(a);
    if (s == INVALID_SOCKET) {
      result.error = LastError();
      continue;
    }
    if (connect(s, a->ai_addr, static_cast<int>(a->ai_addrlen)) == 0) {
      NoDelay(s);
      result.fd = NumberOf(s);
      result.error.clear();
    } else {
      result.error = LastError();
      closesocket(s);
    }
  }
  if (found != nullptr) freeaddrinfo(found);
  return result;
}

NetResult ListenForOne(const std::string& host, int port) {
  NetResult result;
  if (!StartWinsock()) {
    result.error = "Winsock did not start";
    return result;
  }
  addrinfo* found = Resolve(host, port, true, result.error);
  SOCKET listener = INVALID_SOCKET;
  for (addrinfo* a = found; a != nullptr && listener == INVALID_SOCKET; a = a->ai_next) {
    SOCKET s = NewSocket(a);
    if (s == INVALID_SOCKET) {
      result.error = LastError();
      continue;
    }
    // No SO_REUSEADDR: on Windows it lets another program take a port in use. A listener's
    // port is the door's alone (SO_EXCLUSIVEADDRUSE).
    BOOL on = TRUE;
    setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&on), sizeof on);
    if (bind(s, a->ai_addr, static_cast<int>(a->ai_addrlen)) == 0 && listen(s, 1) == 0) {
      listener = s;
    } else {
      result.error = LastError();
      closesocket(s);
    }
  }
  if (found != nullptr) freeaddrinfo(found);
  if (listener == INVALID_SOCKET) return result;

  WriteToStandardError("Waiting for a caller on " + HostAndPort(host, BoundPort(listener, port)));
  // The door has nothing else to do until its caller comes; it waits on the listener's event,
  // looking now and then whether a hang-up came meanwhile.
  WSAEVENT event = WSACreateEvent();
  bool waiting = event != WSA_INVALID_EVENT && WSAEventSelect(listener, event, FD_ACCEPT) == 0;
  SOCKET s = INVALID_SOCKET;
  while (waiting && !HangupRequested()) {
    if (WaitForSingleObject(event, kHangupLookMs) != WAIT_OBJECT_0) continue;
    WSAResetEvent(event);
    s = accept(listener, nullptr, nullptr);
    if (s != INVALID_SOCKET || WSAGetLastError() != WSAEWOULDBLOCK) break;
  }
  if (s == INVALID_SOCKET) {
    result.error = !waiting || !HangupRequested() ? LastError()
                                                  : "no caller came before the door was told to end";
  } else {
    // The accepted socket takes the listener's event selection and non-blocking mode; the
    // line makes its own choice.
    WSAEventSelect(s, nullptr, 0);
    SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
    u_long blocking = 0;
    ioctlsocket(s, FIONBIO, &blocking);
    NoDelay(s);
    result.fd = NumberOf(s);
    result.error.clear();
  }
  if (event != WSA_INVALID_EVENT) WSACloseEvent(event);
  closesocket(listener);
  return result;
}

}  // namespace platform
