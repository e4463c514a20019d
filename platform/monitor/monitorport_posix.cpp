// A node's monitor socket on POSIX: offering it in the run directory, the peers it takes, and
// the connections' reads and writes in the machine's poll.
#include "platform/monitor/monitorport.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// The header keeps the system's types out; these hold them whole.
static_assert(sizeof(uid_t) <= sizeof(uint32_t) && sizeof(dev_t) <= sizeof(uint64_t) &&
              sizeof(ino_t) <= sizeof(uint64_t));

namespace platform {

struct MonitorPort::Endpoint {
  std::string runDir;
  std::string path;  // the socket's; from the root once it listens
  sockaddr_un address{};
  socklen_t length = 0;
  int listenFd = -1;
  uint64_t device = 0;  // the socket file's device and inode: whether it is still ours
  uint64_t inode = 0;
};

namespace {

// What one pass reads from one connection at most, so that a flood cannot hold the node.
constexpr size_t kMaxReadPerPass = 64 * 1024;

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

// The run directory, made 0700 when it is new and put back to 0700 when it is ours. One that
// belongs to another user, or is no directory, is not used: its owner could see or replace our
// socket.
bool HaveRunDirectory(const std::string& runDir, std::string& why) {
  if (mkdir(runDir.c_str(), 0700) != 0 && errno != EEXIST) {
    why = runDir + ": " + Errno();
    return false;
  }
  struct stat status {};
  if (lstat(runDir.c_str(), &status) != 0) {
    why = runDir + ": " + Errno();
    return false;
  }
  if (!S_ISDIR(status.st_mode)) {
    why = runDir + ": not a directory";
    return false;
  }
  if (status.st_uid != geteuid()) {
    why = runDir + ": belongs to another user";
    return false;
  }
  if ((status.st_mode & 07777) != 0700 && chmod(runDir.c_str(), 0700) != 0) {
    why = runDir + ": " + Errno();
    return false;
  }
  return true;
}

enum class Probe { kNone, kStale, kLive, kError };

// What answers at the socket's path: nothing, a socket nobody listens on any more (a node that
// was killed), or a running node.
Probe ProbeSocket(const sockaddr_un& address, socklen_t length, std::string& why) {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    why = Errno();
    return Probe::kError;
  }
  int result = connect(fd, reinterpret_cast<const sockaddr*>(&address), length);
  int error = errno;
  close(fd);
  if (result == 0 || error == EAGAIN || error == EINPROGRESS) return Probe::kLive;
  if (error == ENOENT) return Probe::kNone;
  if (error == ECONNREFUSED) return Probe::kStale;
  why = std::strerror(error);
  return Probe::kError;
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

}  // namespace

MonitorPort::EndpointPtr MonitorPort::NewEndpoint(const std::string& dir, int node,
                                                  std::string&) {
  auto in = [&dir](const std::string& name) { return dir == "." ? name : dir + "/" + name; };
  EndpointPtr endpoint(new Endpoint());
  endpoint->runDir = in(kMonitorRunDir);
  endpoint->path = in(MonitorSocketPath(node));
  return endpoint;
}

bool MonitorPort::HaveRunDirectory(Endpoint& endpoint, std::string& why) {
  return platform::HaveRunDirectory(endpoint.runDir, why);
}

MonitorPort::Found MonitorPort::WhatAnswers(Endpoint& endpoint, std::string& why) {
  const std::string& path = endpoint.path;
  if (!SocketAddress(path, endpoint.address, endpoint.length)) {
    why = path + ": the path is too long";
    return Found::kError;
  }
  switch (ProbeSocket(endpoint.address, endpoint.length, why)) {
    case Probe::kLive:
      why = path;
      return Found::kRunningNode;
    case Probe::kError:
      why = path + ": " + why;
      return Found::kError;
    case Probe::kStale:
      unlink(path.c_str());  // left by a node that ended without removing it
      break;
    case Probe::kNone:
      break;
  }
  return Found::kNothing;
}

bool MonitorPort::StartListening(Endpoint& endpoint, std::string& why) {
  const std::string& path = endpoint.path;
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    why = Errno();
    return false;
  }
  // The socket is made without group and other rights from the start (the process has the one
  // thread, so the mask can be changed around the bind), then 0600.
  mode_t oldMask = umask(077);
  int bound = bind(fd, reinterpret_cast<const sockaddr*>(&endpoint.address), endpoint.length);
  int bindError = errno;
  umask(oldMask);
  struct stat made {};
  if (bound != 0 || chmod(path.c_str(), 0600) != 0 ||
      listen(fd, static_cast<int>(kMaxMonitorClients)) != 0 || stat(path.c_str(), &made) != 0) {
    why = path + ": " + std::strerror(bound != 0 ? bindError : errno);
    if (bound == 0) unlink(path.c_str());
    close(fd);
    return false;
  }
  endpoint.listenFd = fd;
  endpoint.path = Absolute(path);
  endpoint.device = static_cast<uint64_t>(made.st_dev);
  endpoint.inode = static_cast<uint64_t>(made.st_ino);
  return true;
}

void MonitorPort::EndpointDeleter::operator()(Endpoint* endpoint) const {
  delete endpoint;
}

void MonitorPort::FirstService() {}

int MonitorPort::ConnectToHolder(const std::string& dir, int node) {
  const std::string path = dir == "." ? MonitorSocketPath(node) : dir + "/" + MonitorSocketPath(node);
  sockaddr_un address;
  socklen_t length;
  if (!SocketAddress(path, address, length)) return -1;
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  int result = connect(fd, reinterpret_cast<const sockaddr*>(&address), length);
  if (result != 0 && errno != EAGAIN && errno != EINPROGRESS) {
    close(fd);
    return -1;
  }
  return fd;
}

bool MonitorPort::HolderGone(int& fd) {
  if (fd < 0) return true;
  char buffer[256];
  for (;;) {
    ssize_t got = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (got > 0) continue;  // the holder says nothing a node needs
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return false;
    CloseHolder(fd);
    return true;
  }
}

void MonitorPort::CloseHolder(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

MonitorPort::MonitorPort(EndpointPtr endpoint, int node, const TextScreen& screen,
                         std::function<NodeStatus()> status)
    : endpoint_(std::move(endpoint)),
      node_(node),
      screen_(screen),
      status_(std::move(status)) {}

MonitorPort::~MonitorPort() {
  for (auto& client : clients_) {
    Write(*client);  // the last frame, as far as the socket takes it at once
    if (client->fd >= 0) close(client->fd);
  }
  close(endpoint_->listenFd);
  // Only our own socket: a later node of the same number may have replaced it.
  struct stat found {};
  if (stat(endpoint_->path.c_str(), &found) == 0 && found.st_dev == endpoint_->device &&
      found.st_ino == endpoint_->inode) {
    unlink(endpoint_->path.c_str());
  }
}

void MonitorPort::Watch(std::vector<pollfd>& fds) {
  fds.push_back(pollfd{endpoint_->listenFd, POLLIN, 0});
  for (const auto& client : clients_) {
    if (client->fd < 0) continue;
    short events =
        static_cast<short>((client->closing ? 0 : POLLIN) | (client->out.empty() ? 0 : POLLOUT));
    if (events != 0) fds.push_back(pollfd{client->fd, events, 0});
  }
}

void MonitorPort::Watch(std::vector<sys::Waited>& entries) {
  std::vector<pollfd> fds;
  Watch(fds);
  for (const pollfd& fd : fds) {
    entries.push_back(
        sys::Waited{fd.fd, (fd.events & POLLIN) != 0, (fd.events & POLLOUT) != 0});
  }
}

void MonitorPort::Service(const sys::Waited* entries, size_t count) {
  std::vector<pollfd> fds;
  for (size_t i = 0; i < count; ++i) {
    const sys::Waited& entry = entries[i];
    short got = static_cast<short>((entry.readable ? POLLIN : 0) | (entry.writable ? POLLOUT : 0) |
                                   (entry.broken ? POLLHUP : 0));
    fds.push_back(pollfd{static_cast<int>(entry.handle), 0, got});
  }
  Service(fds.data(), fds.size());
}

void MonitorPort::Service(const pollfd* fds, size_t count) {
  const bool attachedBefore = Attached();
  for (size_t i = 0; i < count; ++i) {
    const pollfd& entry = fds[i];
    if (entry.revents == 0 || entry.fd == endpoint_->listenFd) continue;
    auto found = std::find_if(clients_.begin(), clients_.end(),
                              [&](const auto& c) { return c->fd == entry.fd; });
    if (found == clients_.end()) continue;
    Client& client = **found;
    if (entry.revents & (POLLIN | POLLHUP | POLLERR)) Read(client);
    if (client.fd >= 0 && (entry.revents & POLLOUT)) Write(client);
  }
  if (count > 0 && fds[0].fd == endpoint_->listenFd && (fds[0].revents & POLLIN)) Accept();
  // What waited while the monitor's socket was full. A monitor that has just attached gets its
  // first frame at the machine's next flush instead, once the program has brought what only a
  // watched screen keeps up to date (the status row's time) up to now.
  if (attachedBefore) Render();
  Sweep();
}

void MonitorPort::Accept() {
  for (;;) {
    int fd = accept4(endpoint_->listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR) continue;
      return;
    }
    auto client = std::make_unique<Client>();
    client->fd = fd;
    ucred peer{};
    socklen_t size = sizeof peer;
    bool known = getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0;
    if (!known || !MonitorPeerAllowed(peer.uid, geteuid())) {
      Refuse(*client,
             "Only the node's own user or root may watch node " + std::to_string(node_) + ".");
    }
    clients_.push_back(std::move(client));
    DropOldestWaiting();
  }
}

void MonitorPort::Read(Client& client) {
  char buffer[4096];
  size_t taken = 0;
  while (client.fd >= 0 && taken < kMaxReadPerPass) {
    ssize_t got = recv(client.fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    if (got <= 0) {  // the peer has gone
      Drop(client);
      return;
    }
    taken += static_cast<size_t>(got);
    Take(client, std::string_view(buffer, static_cast<size_t>(got)));
  }
}

void MonitorPort::Write(Client& client) {
  while (client.fd >= 0 && !client.out.empty()) {
    ssize_t sent =
        send(client.fd, client.out.data(), client.out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent < 0 && errno == EINTR) continue;
    if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    if (sent < 0) {
      // A monitor that has gone may have sent keys before it went: they are the sysop's.
      if (client.attached) Read(client);
      Drop(client);
      return;
    }
    client.out.erase(0, static_cast<size_t>(sent));
    client.shellAskedUntil -= std::min(client.shellAskedUntil, static_cast<size_t>(sent));
  }
  if (client.fd >= 0 && client.closing) Drop(client);
}

void MonitorPort::Drop(Client& client) {
  if (client.fd < 0) return;
  close(client.fd);
  client.fd = -1;
  if (client.attached) shellRunning_ = false;
  client.attached = false;
}

}  // namespace platform
