// mfmonitor's connections to the nodes' sockets on POSIX.
#include "platform/monitor/monitorclient.h"

#include <dirent.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/terminal/terminal.h"

namespace platform {

// Lists the nodes' sockets and talks to one of them over a blocking stream socket, whose
// descriptor the client owns from a successful connect until its destruction. Wait polls that
// socket together with the terminal's input, and ReadAvailable feeds what has come to in_, which
// yields the messages. The two directions end separately: sendFailed_ stops only the writes, and
// reading goes on until closed_ is set.
struct MonitorClient::Connection {
  int fd;
};

std::vector<int> MonitorSocketNodes(std::string& error) {
  error.clear();
  std::vector<int> nodes;
  DIR* dir = opendir(kMonitorRunDir);
  if (dir == nullptr) {
    if (errno != ENOENT) error = std::string(kMonitorRunDir) + ": " + std::strerror(errno);
    return nodes;
  }
  while (dirent* entry = readdir(dir)) {
    int node = MonitorNodeOfName(entry->d_name, ".sock");
    if (node > 0) nodes.push_back(node);
  }
  closedir(dir);
  // readdir gives the entries in no particular order.
  std::sort(nodes.begin(), nodes.end());
  return nodes;
}

std::unique_ptr<MonitorClient> MonitorClient::Connect(int node, Outcome& outcome,
                                                      std::string& error) {
  error.clear();
  const std::string path = MonitorSocketPath(node);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The ending NUL must fit too, hence >=: where sun_path has 108 bytes, a path of 107 characters
  // is the longest taken.
  if (path.size() >= sizeof address.sun_path) {
    outcome = Outcome::kFailed;
    error = path + ": the path is too long";
    return nullptr;
  }
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    outcome = Outcome::kFailed;
    error = std::strerror(errno);
    return nullptr;
  }
  int result;
  do {
    result = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    // Kept before close, which may change errno.
    int failure = errno;
    close(fd);
    outcome =
        failure == ENOENT || failure == ECONNREFUSED ? Outcome::kNotRunning : Outcome::kFailed;
    error = path + ": " + std::strerror(failure);
    return nullptr;
  }
  outcome = Outcome::kConnected;
  return std::unique_ptr<MonitorClient>(
      new MonitorClient(std::make_unique<Connection>(Connection{fd})));
}

MonitorClient::MonitorClient(std::unique_ptr<Connection> connection)
    : connection_(std::move(connection)) {}

MonitorClient::~MonitorClient() {
  close(connection_->fd);
}

bool MonitorClient::Send(MonitorType type, std::string_view payload) {
  std::string bytes = EncodeMonitorMessage(type, payload);
  size_t at = 0;
  while (!sendFailed_ && at < bytes.size()) {
    // MSG_NOSIGNAL makes a vanished node an error here instead of a SIGPIPE that would end the
    // program. A send may take only a part: if 60 of 100 bytes go, the next round offers the other
    // 40.
    ssize_t sent = send(connection_->fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    // The node has gone or closed on us; what it said before that is still to be read.
    if (sent <= 0) sendFailed_ = true;
    if (sent > 0) at += static_cast<size_t>(sent);
  }
  return !sendFailed_;
}

void MonitorClient::ReadAvailable() {
  char buffer[16384];
  while (!closed_) {
    // The descriptor itself blocks, so without MSG_DONTWAIT the loop would hang once everything
    // waiting was read.
    ssize_t got = recv(connection_->fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    if (got <= 0) {  // end of file, or a reset by a node that closed with our keys unread
      closed_ = true;
      return;
    }
    in_.Feed(std::string_view(buffer, static_cast<size_t>(got)));
    if (in_.Broken()) closed_ = true;
  }
}

void MonitorClient::Wait(Terminal* terminal, int timeoutMs) {
  pollfd fds[2] = {{connection_->fd, POLLIN, 0}, {-1, POLLIN, 0}};
  // A closed connection would be ready at every poll and make the wait spin. Without it the
  // terminal takes the first slot; with neither, poll just sleeps.
  nfds_t count = closed_ ? 0 : 1;
  int terminalFd = terminal != nullptr ? terminal->InputDescriptor() : -1;
  if (terminalFd >= 0) {
    fds[count++] = pollfd{terminalFd, POLLIN, 0};
    int escape = terminal->EscapeWaitMs();
    if (escape >= 0) timeoutMs = std::min(timeoutMs, escape);
  }
  // A negative timeout would make poll wait forever.
  int ready = poll(fds, count, std::max(timeoutMs, 0));
  if (ready <= 0) return;
  for (nfds_t i = 0; i < count; ++i) {
    // Hang-ups and errors count as well as input: the read that follows finds the end and sets
    // closed_.
    if (fds[i].revents == 0) continue;
    if (fds[i].fd == connection_->fd) {
      ReadAvailable();
    } else {
      terminal->Readable();
    }
  }
}

}  // namespace platform
