/*
 * Turns a host and port into one connected TCP socket, by calling out or by waiting for a caller.
 * Both ways walk the resolved addresses until one works; each failure overwrites the error text,
 * so the last one is reported, and a success clears it. A descriptor handed back is the receiver's
 * to close.
 */
#include "platform/line/netline.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/hangup.h"
#include "platform/line/binding.h"
#include "platform/program.h"

namespace platform {

namespace {

// The addresses of host:port for a stream socket; null with error set when there are none.
addrinfo* Resolve(const std::string& host, int port, bool passive, std::string& error) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV | (passive ? AI_PASSIVE : 0);
  addrinfo* found = nullptr;
  int status = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
  if (status != 0) {
    // getaddrinfo returns its own codes instead of setting errno, so strerror would give the wrong
    // text.
    error = gai_strerror(status);
    return nullptr;
  }
  return found;
}

// Sends each small write at once: a caller's echo must not wait for more to come.
void NoDelay(int fd) {
  int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// Reads the port back from the bound socket, as a request for port 0 leaves the choice to the
// system: if it picks 40123, that is what the caller must dial. The fallback serves when the
// socket can't be asked or isn't IPv4 or IPv6.
int BoundPort(int fd, int fallback) {
  sockaddr_storage address{};
  socklen_t size = sizeof address;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) return fallback;
  if (address.ss_family == AF_INET)
    return ntohs(reinterpret_cast<sockaddr_in*>(&address)->sin_port);
  if (address.ss_family == AF_INET6)
    return ntohs(reinterpret_cast<sockaddr_in6*>(&address)->sin6_port);
  return fallback;
}

}  // namespace

NetResult ConnectTcp(const std::string& host, int port) {
  NetResult result;
  addrinfo* found = Resolve(host, port, false, result.error);
  // After a failed Resolve the list is null, so the loop is skipped and Resolve's error stands.
  for (addrinfo* a = found; a != nullptr && result.fd < 0; a = a->ai_next) {
    int fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) {
      result.error = std::strerror(errno);
      continue;
    }
    int status;
    do {
      status = connect(fd, a->ai_addr, a->ai_addrlen);
    } while (status != 0 && errno == EINTR && !HangupRequested());
    if (status == 0) {
      NoDelay(fd);
      result.fd = fd;
      result.error.clear();
    } else {
      // Taken before close, which may change errno.
      result.error = std::strerror(errno);
      close(fd);
    }
  }
  if (found != nullptr) freeaddrinfo(found);
  return result;
}

NetResult ListenForOne(const std::string& host, int port) {
  NetResult result;
  addrinfo* found = Resolve(host, port, true, result.error);
  int listener = -1;
  for (addrinfo* a = found; a != nullptr && listener < 0; a = a->ai_next) {
    int fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) {
      result.error = std::strerror(errno);
      continue;
    }
    int on = 1;
    // Must come before bind: it lets a restarted door take its port again while old connections
    // linger in TIME_WAIT.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (bind(fd, a->ai_addr, a->ai_addrlen) == 0 && listen(fd, 1) == 0) {
      listener = fd;
    } else {
      result.error = std::strerror(errno);
      close(fd);
    }
  }
  if (found != nullptr) freeaddrinfo(found);
  if (listener < 0) return result;

  // The socket already listens here, so a caller who acts on the message at once is queued until
  // accept.
  WriteToStandardError("Waiting for a caller on " + HostAndPort(host, BoundPort(listener, port)));
  // A blocking accept: the door has nothing else to do until its caller comes. A hang-up or
  // termination signal interrupts it.
  int fd;
  // A signal that asks for no hang-up only restarts the wait.
  do {
    fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  } while (fd < 0 && errno == EINTR && !HangupRequested());
  if (fd < 0) {
    result.error =
        errno == EINTR ? "no caller came before the door was told to end" : std::strerror(errno);
  } else {
    NoDelay(fd);
    result.fd = fd;
    result.error.clear();
  }
  // The accepted socket is separate and stays open.
  close(listener);
  return result;
}

}  // namespace platform
