// Connections to other programs of this machine on POSIX: Unix-domain sockets.
#include <dirent.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/face/syslocal.h"

namespace platform::sys {

struct LocalLink {
  int fd;
};

void LocalLinkClose::operator()(LocalLink* link) const {
  close(link->fd);
  delete link;
}

bool LocalEndpointsAreFiles() {
  return true;
}

Result<std::vector<std::string>, std::string> LocalEndpointNames(const std::string& dir) {
  std::vector<std::string> names;
  DIR* listing = opendir(dir.c_str());
  if (listing == nullptr) {
    if (errno != ENOENT) return Fail(dir + ": " + std::strerror(errno));
    return names;
  }
  while (dirent* entry = readdir(listing)) names.emplace_back(entry->d_name);
  closedir(listing);
  return names;
}

Result<LocalLinkPtr, NotConnected> ConnectLocal(const std::string& endpoint,
                                                const std::string&) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (endpoint.size() >= sizeof address.sun_path) {
    return Fail(NotConnected{false, endpoint + ": the path is too long"});
  }
  std::memcpy(address.sun_path, endpoint.c_str(), endpoint.size() + 1);
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return Fail(NotConnected{false, std::strerror(errno)});
  int result;
  do {
    result = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    int failure = errno;
    close(fd);
    return Fail(NotConnected{failure == ENOENT || failure == ECONNREFUSED,
                             endpoint + ": " + std::strerror(failure)});
  }
  return LocalLinkPtr(new LocalLink{fd});
}

bool SendAll(LocalLink& link, std::string_view bytes) {
  size_t at = 0;
  while (at < bytes.size()) {
    ssize_t sent = send(link.fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    at += static_cast<size_t>(sent);
  }
  return true;
}

LocalRead ReadLocal(LocalLink& link, std::string& into) {
  char buffer[16384];
  for (;;) {
    ssize_t got = recv(link.fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return LocalRead::kNothingNow;
    // The end of the stream, or a reset by a program that closed with what we sent unread.
    if (got <= 0) return LocalRead::kEnded;
    into.append(buffer, static_cast<size_t>(got));
    return LocalRead::kGot;
  }
}

bool LocalReadsInFlight() {
  return false;
}

intptr_t LocalWaitHandle(const LocalLink& link) {
  return link.fd;
}

}  // namespace platform::sys
