// Connections to other programs of this machine on POSIX: Unix-domain sockets, and a server of
// one in a run directory of its own, taking only peers of its own user or root.
#include <dirent.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "platform/face/syslocal.h"

// The face keeps the system's types out; these hold them whole.
static_assert(sizeof(uid_t) <= sizeof(uint32_t) && sizeof(dev_t) <= sizeof(uint64_t) &&
              sizeof(ino_t) <= sizeof(uint64_t));

namespace platform::sys {

struct LocalLink {
  int fd;
};

namespace {

std::string Errno() {
  return std::strerror(errno);
}

bool SocketAddress(const std::string& path, sockaddr_un& address, socklen_t& length) {
  address = sockaddr_un{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + 1);
  return true;
}

// The path against the working directory, or as it is when that cannot be had. Joined by hand:
// std::filesystem::absolute alone maps some 300 KiB more of the C++ library into a node's
// resident memory.
std::string Absolute(const std::string& path) {
  if (path.empty() || path.front() == '/') return path;
  char* cwd = getcwd(nullptr, 0);
  if (cwd == nullptr) return path;
  std::string absolute = cwd;
  std::free(cwd);
  if (absolute.back() != '/') absolute += '/';
  return absolute + path;
}

// A socket whose connect has begun, without waiting for it: -1 when it could not be made, or
// when the connect failed at once (failure says how).
int ConnectWithoutWaiting(const sockaddr_un& address, socklen_t length, int& failure) {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    failure = errno;
    return -1;
  }
  int result = connect(fd, reinterpret_cast<const sockaddr*>(&address), length);
  failure = result == 0 ? 0 : errno;
  if (result != 0 && failure != EAGAIN && failure != EINPROGRESS) {
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

struct LocalServer {
  std::string runDir;
  std::string path;  // the socket's; from the root once it listens
  sockaddr_un address{};
  socklen_t length = 0;
  int listenFd = -1;
  uint64_t device = 0;  // the socket file's device and inode: whether it is still ours
  uint64_t inode = 0;
};

// Only our own socket is removed: a later server of the same endpoint may have replaced it.
void CloseLocalServer(LocalServer* server) {
  if (server->listenFd >= 0) {
    close(server->listenFd);
    struct stat found {};
    if (stat(server->path.c_str(), &found) == 0 &&
        static_cast<uint64_t>(found.st_dev) == server->device &&
        static_cast<uint64_t>(found.st_ino) == server->inode) {
      unlink(server->path.c_str());
    }
  }
  delete server;
}

Result<LocalServerPtr, std::string> NewLocalServer(const std::string& runDir,
                                                   const std::string& endpoint,
                                                   const std::string&) {
  LocalServerPtr server(new LocalServer());
  server->runDir = runDir;
  server->path = endpoint;
  return server;
}

Result<void, std::string> HaveLocalRunDirectory(LocalServer& server) {
  const std::string& runDir = server.runDir;
  if (mkdir(runDir.c_str(), 0700) != 0 && errno != EEXIST) return Fail(runDir + ": " + Errno());
  struct stat status {};
  if (lstat(runDir.c_str(), &status) != 0) return Fail(runDir + ": " + Errno());
  if (!S_ISDIR(status.st_mode)) return Fail(runDir + ": not a directory");
  if (status.st_uid != geteuid()) return Fail(runDir + ": belongs to another user");
  if ((status.st_mode & 07777) != 0700 && chmod(runDir.c_str(), 0700) != 0)
    return Fail(runDir + ": " + Errno());
  return {};
}

// Nothing at the path, a socket nobody listens on any more (a server that was killed), or a
// running server.
Result<LocalAnswer, std::string> WhatAnswersLocal(LocalServer& server) {
  const std::string& path = server.path;
  if (!SocketAddress(path, server.address, server.length))
    return Fail(path + ": the path is too long");
  int failure = 0;
  int fd = ConnectWithoutWaiting(server.address, server.length, failure);
  if (fd >= 0) {
    close(fd);
    return LocalAnswer::kRunningServer;
  }
  if (failure == ENOENT) return LocalAnswer::kNothing;
  if (failure == ECONNREFUSED) {
    unlink(path.c_str());  // left by a server that ended without removing it
    return LocalAnswer::kNothing;
  }
  return Fail(path + ": " + std::strerror(failure));
}

Result<void, std::string> ListenLocal(LocalServer& server, int backlog) {
  const std::string& path = server.path;
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return Fail(Errno());
  // The socket is made without group and other rights from the start (the process has the one
  // thread, so the mask can be changed around the bind), then 0600.
  mode_t oldMask = umask(077);
  int bound = bind(fd, reinterpret_cast<const sockaddr*>(&server.address), server.length);
  int bindError = errno;
  umask(oldMask);
  struct stat made {};
  if (bound != 0 || chmod(path.c_str(), 0600) != 0 || listen(fd, backlog) != 0 ||
      stat(path.c_str(), &made) != 0) {
    std::string why = path + ": " + std::strerror(bound != 0 ? bindError : errno);
    if (bound == 0) unlink(path.c_str());
    close(fd);
    return Fail(why);
  }
  server.listenFd = fd;
  server.path = Absolute(path);
  server.device = static_cast<uint64_t>(made.st_dev);
  server.inode = static_cast<uint64_t>(made.st_ino);
  return {};
}

LocalLinkPtr AcceptLocal(LocalServer& server) {
  for (;;) {
    int fd = accept4(server.listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd >= 0) return LocalLinkPtr(new LocalLink{fd});
    if (errno != EINTR) return nullptr;
  }
}

intptr_t LocalServerWaitHandle(const LocalServer& server) {
  return server.listenFd;
}

bool LocalPeerTrusted(const LocalServer&, LocalLink& link, LocalUsersAllowed allowed) {
  ucred peer{};
  socklen_t size = sizeof peer;
  bool known = getsockopt(link.fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0;
  return known && allowed(peer.uid, geteuid());
}

const char* LocalSuperuser() {
  return "root";
}

void WatchLocalLink(LocalLink& link, bool input, bool output, std::vector<Waited>& entries) {
  if (input || output) entries.push_back(Waited{link.fd, input, output});
}

LocalSend SendLocal(LocalLink& link, std::string_view pending) {
  LocalSend result;
  for (;;) {
    ssize_t sent = send(link.fd, pending.data(), pending.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent < 0 && errno == EINTR) continue;
    if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      result.full = true;
    } else if (sent < 0) {
      result.failed = true;
    } else {
      result.sent = static_cast<size_t>(sent);
    }
    return result;
  }
}

int HoldLocalServer(const std::string& endpoint) {
  sockaddr_un address;
  socklen_t length;
  if (!SocketAddress(endpoint, address, length)) return -1;
  int failure = 0;
  return ConnectWithoutWaiting(address, length, failure);
}

bool LocalServerGone(int& fd) {
  if (fd < 0) return true;
  char buffer[256];
  for (;;) {
    ssize_t got = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (got > 0) continue;  // the server says nothing its holder needs
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return false;
    CloseLocalHold(fd);
    return true;
  }
}

void CloseLocalHold(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

void CloseLocalLink(LocalLink* link) {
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
