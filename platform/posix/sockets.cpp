// Socket primitives on POSIX: every socket made close-on-exec, failures in strerror's words.
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/face/syssockets.h"
#include "platform/face/hangup.h"

namespace platform::sys {
namespace {

// The pointer looks into address.bytes, so it holds only as long as the address does.
const sockaddr* AddressOf(const SocketAddress& address) {
  return reinterpret_cast<const sockaddr*>(address.bytes.data());
}

socklen_t SizeOf(const SocketAddress& address) {
  return static_cast<socklen_t>(address.bytes.size());
}

}  // namespace

// POSIX sockets need no start-up call, so this always succeeds.
Result<void, std::string> StartSockets() {
  return {};
}

Result<std::vector<SocketAddress>, std::string> Resolve(const std::string& host, int port,
                                                        bool passive) {
  addrinfo hints{};
  // Either IP version may come back. Fixing the socket type below avoids a repeat of each address
  // for every type.
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV | (passive ? AI_PASSIVE : 0);
  addrinfo* found = nullptr;
  int status = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
  // getaddrinfo gives its error as its return value, with codes of its own, so strerror on errno
  // would name the wrong failure.
  if (status != 0) return Fail(std::string(gai_strerror(status)));
  std::vector<SocketAddress> addresses = AddressesOf(found);
  freeaddrinfo(found);
  return addresses;
}

Result<int, std::string> OpenSocket(const SocketAddress& address) {
  // The flag goes in with the call itself, so a fork and exec on another thread cannot slip in
  // before it is set.
  int fd = socket(address.family, address.type | SOCK_CLOEXEC, address.protocol);
  if (fd < 0) return Fail(std::string(std::strerror(errno)));
  return fd;
}

Result<void, std::string> Connect(int socket, const SocketAddress& address) {
  int status;
  do {
    status = connect(socket, AddressOf(address), SizeOf(address));
  } while (status != 0 && errno == EINTR && !HangupRequested());
  // The socket stays open on failure; closing it remains the caller's job.
  if (status != 0) return Fail(std::string(std::strerror(errno)));
  return {};
}

Result<void, std::string> BindAndListen(int socket, const SocketAddress& address) {
  int on = 1;
  // Lets bind take a port whose earlier connections still linger in TIME_WAIT. A failure here is
  // passed over.
  setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  // listen runs only after bind succeeds, so errno below belongs to whichever call failed.
  if (bind(socket, AddressOf(address), SizeOf(address)) == 0 && listen(socket, 1) == 0) {
    return {};
  }
  return Fail(std::string(std::strerror(errno)));
}

// A blocking accept: the door has nothing else to do until its caller comes. A hang-up or
// termination signal interrupts it.
Result<int, NoCaller> AcceptOne(int listener) {
  int fd;
  do {
    // The new socket does not inherit close-on-exec from the listener, so it is asked for here.
    // The caller's address is left to PeerEnd.
    fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  } while (fd < 0 && errno == EINTR && !HangupRequested());
  // The loop leaves with EINTR only on a hang-up request, which NoCaller's true tells apart from a
  // real failure.
  if (fd < 0 && errno == EINTR) return Fail(NoCaller{true, ""});
  if (fd < 0) return Fail(NoCaller{false, std::strerror(errno)});
  return fd;
}

void NoDelay(int socket) {
  int on = 1;
  // Turns off Nagle's algorithm, so small writes are not held back to be joined.
  setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

namespace {

// The address as text; an IPv4 address carried in an IPv6 one (a dual-stack listener's caller
// from IPv4) as the IPv4 address it is.
std::optional<SocketEnd> EndOf(const sockaddr_storage& address) {
  char text[INET6_ADDRSTRLEN] = {};
  if (address.ss_family == AF_INET) {
    const auto* v4 = reinterpret_cast<const sockaddr_in*>(&address);
    if (inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text) == nullptr) return std::nullopt;
    // The port is in network byte order: bytes 1Fh 90h give 8080.
    return SocketEnd{text, ntohs(v4->sin_port)};
  }
  if (address.ss_family != AF_INET6) return std::nullopt;
  const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&address);
  if (IN6_IS_ADDR_V4MAPPED(&v6->sin6_addr)) {
    // A mapped address keeps its IPv4 part in the last four of its sixteen bytes, 12 to 15.
    if (inet_ntop(AF_INET, &v6->sin6_addr.s6_addr[12], text, sizeof text) == nullptr)
      return std::nullopt;
  } else if (inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text) == nullptr) {
    return std::nullopt;
  }
  return SocketEnd{text, ntohs(v6->sin6_port)};
}

}  // namespace

std::optional<SocketEnd> LocalEnd(int socket) {
  sockaddr_storage address{};
  // Goes in as the room available and comes back as the address's length.
  socklen_t size = sizeof address;
  if (getsockname(socket, reinterpret_cast<sockaddr*>(&address), &size) != 0) return std::nullopt;
  return EndOf(address);
}

std::optional<SocketEnd> PeerEnd(int socket) {
  sockaddr_storage address{};
  socklen_t size = sizeof address;
  // Fails on a socket that is not connected, which gives no end.
  if (getpeername(socket, reinterpret_cast<sockaddr*>(&address), &size) != 0) return std::nullopt;
  return EndOf(address);
}

bool SendUrgent(int socket, unsigned char byte) {
  ssize_t sent;
  do {
    // Without MSG_NOSIGNAL, a connection already closed would raise SIGPIPE and by default end the
    // program.
    sent = send(socket, &byte, 1, MSG_OOB | MSG_NOSIGNAL);
  } while (sent < 0 && errno == EINTR);
  return sent == 1;
}

void CloseSocket(int socket) {
  close(socket);
}

void ShutdownSocket(int socket) {
  // Ends both directions but keeps the descriptor, which still needs CloseSocket.
  shutdown(socket, SHUT_RDWR);
}

}  // namespace platform::sys
