// Socket primitives through Winsock. Every socket is made not inheritable, so that the programs
// the door starts (the shell) hold none of them and a caller's connection ends when the door
// lets go.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstring>

#include "platform/face/syssockets.h"
#include "platform/face/hangup.h"
#include "platform/win32/winsock.h"
#include "platform/win32/winsys.h"

namespace platform::sys {
namespace {

// While the trial listener waits for its caller it looks this often whether the door was told
// to end (the console's control handler records that from a thread of its own).
constexpr DWORD kHangupLookMs = 250;

const sockaddr* AddressOf(const SocketAddress& address) {
  return reinterpret_cast<const sockaddr*>(address.bytes.data());
}

std::string LastError() {
  return win32::SystemErrorText(static_cast<DWORD>(WSAGetLastError()));
}

}  // namespace

Result<void, std::string> StartSockets() {
  if (!StartWinsock()) return Fail(std::string("Winsock did not start"));
  return {};
}

Result<std::vector<SocketAddress>, std::string> Resolve(const std::string& host, int port,
                                                        bool passive) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV | (passive ? AI_PASSIVE : 0);
  addrinfo* found = nullptr;
  int status = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
  if (status != 0) return Fail(win32::SystemErrorText(static_cast<DWORD>(status)));
  std::vector<SocketAddress> addresses = AddressesOf(found);
  freeaddrinfo(found);
  return addresses;
}

Result<int, std::string> OpenSocket(const SocketAddress& address) {
  SOCKET s = WSASocketW(address.family, address.type, address.protocol, nullptr, 0,
                        WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
  if (s == INVALID_SOCKET) return Fail(LastError());
  return NumberOf(s);
}

Result<void, std::string> Connect(int socket, const SocketAddress& address) {
  if (connect(SocketOf(socket), AddressOf(address), static_cast<int>(address.bytes.size())) == 0) {
    return {};
  }
  return Fail(LastError());
}

// No SO_REUSEADDR: on Windows it lets another program take a port in use. A listener's port is
// the door's alone (SO_EXCLUSIVEADDRUSE).
Result<void, std::string> BindAndListen(int socket, const SocketAddress& address) {
  SOCKET s = SocketOf(socket);
  BOOL on = TRUE;
  setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&on), sizeof on);
  if (bind(s, AddressOf(address), static_cast<int>(address.bytes.size())) == 0 &&
      listen(s, 1) == 0) {
    return {};
  }
  return Fail(LastError());
}

// The door has nothing else to do until its caller comes; it waits on the listener's event,
// looking now and then whether a hang-up came meanwhile.
Result<int, NoCaller> AcceptOne(int listenerNumber) {
  SOCKET listener = SocketOf(listenerNumber);
  WSAEVENT event = WSACreateEvent();
  bool waiting = event != WSA_INVALID_EVENT && WSAEventSelect(listener, event, FD_ACCEPT) == 0;
  SOCKET s = INVALID_SOCKET;
  while (waiting && !HangupRequested()) {
    if (WaitForSingleObject(event, kHangupLookMs) != WAIT_OBJECT_0) continue;
    WSAResetEvent(event);
    s = accept(listener, nullptr, nullptr);
    if (s != INVALID_SOCKET || WSAGetLastError() != WSAEWOULDBLOCK) break;
  }
  Result<int, NoCaller> taken = Fail(NoCaller{});
  if (s == INVALID_SOCKET) {
    const bool toldToEnd = waiting && HangupRequested();
    taken = Fail(NoCaller{toldToEnd, toldToEnd ? std::string() : LastError()});
  } else {
    // The accepted socket takes the listener's event selection and non-blocking mode; the
    // line makes its own choice.
    WSAEventSelect(s, nullptr, 0);
    SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
    u_long blocking = 0;
    ioctlsocket(s, FIONBIO, &blocking);
    taken = NumberOf(s);
  }
  if (event != WSA_INVALID_EVENT) WSACloseEvent(event);
  return taken;
}

void NoDelay(int socket) {
  BOOL on = TRUE;
  setsockopt(SocketOf(socket), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on),
             sizeof on);
}

namespace {

// The address as text; an IPv4 address carried in an IPv6 one (a dual-stack listener's caller
// from IPv4) as the IPv4 address it is. The numeric host form, without an IPv6 zone.
std::optional<SocketEnd> EndOf(const sockaddr_storage& address) {
  sockaddr_storage shown = address;
  int size = sizeof(sockaddr_in6);
  int port = 0;
  if (address.ss_family == AF_INET) {
    size = sizeof(sockaddr_in);
    port = ntohs(reinterpret_cast<const sockaddr_in*>(&address)->sin_port);
  } else if (address.ss_family == AF_INET6) {
    const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&address);
    port = ntohs(v6->sin6_port);
    if (IN6_IS_ADDR_V4MAPPED(&v6->sin6_addr)) {
      sockaddr_in v4{};
      v4.sin_family = AF_INET;
      std::memcpy(&v4.sin_addr, &v6->sin6_addr.s6_addr[12], 4);
      shown = {};
      std::memcpy(&shown, &v4, sizeof v4);
      size = sizeof v4;
    } else {
      reinterpret_cast<sockaddr_in6*>(&shown)->sin6_scope_id = 0;
    }
  } else {
    return std::nullopt;
  }
  char text[NI_MAXHOST] = {};
  if (getnameinfo(reinterpret_cast<const sockaddr*>(&shown), size, text, sizeof text, nullptr, 0,
                  NI_NUMERICHOST) != 0) {
    return std::nullopt;
  }
  std::string written = text;
  written = written.substr(0, written.find('%'));
  return SocketEnd{written, port};
}

}  // namespace

std::optional<SocketEnd> LocalEnd(int socket) {
  sockaddr_storage address{};
  int size = sizeof address;
  if (getsockname(SocketOf(socket), reinterpret_cast<sockaddr*>(&address), &size) != 0)
    return std::nullopt;
  return EndOf(address);
}

std::optional<SocketEnd> PeerEnd(int socket) {
  sockaddr_storage address{};
  int size = sizeof address;
  if (getpeername(SocketOf(socket), reinterpret_cast<sockaddr*>(&address), &size) != 0)
    return std::nullopt;
  return EndOf(address);
}

bool SendUrgent(int socket, unsigned char byte) {
  return send(SocketOf(socket), reinterpret_cast<const char*>(&byte), 1, MSG_OOB) == 1;
}

void CloseSocket(int socket) {
  closesocket(SocketOf(socket));
}

void ShutdownSocket(int socket) {
  shutdown(SocketOf(socket), SD_BOTH);
}

}  // namespace platform::sys
