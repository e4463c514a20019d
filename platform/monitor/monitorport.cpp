// A node's monitor port over the system's local server (syslocal.h): offering it, the peers it
// takes, the connections' reads and writes in the machine's wait, their messages, the list line,
// the attached monitor's keys and frames, and the shell in the monitor's terminal.
#include "platform/monitor/monitorport.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "platform/face/sysfiles.h"

namespace platform {

namespace {

// Key codes waiting at most, as the PC's keyboard buffer had a bound; more are dropped.
constexpr size_t kMaxKeyCodes = 128;
// What one pass reads from one connection at most, so that a flood cannot hold the node.
constexpr size_t kMaxReadPerPass = 64 * 1024;

}  // namespace

namespace {

// A name in the door directory dir.
std::string InDoorDirectory(const std::string& dir, const std::string& name) {
  return dir == "." ? name : sys::Join(dir, name);
}

// The endpoint of node's port for the door directory dir: its socket's path in the run
// directory, or its pipe's name.
std::string EndpointOf(const std::string& dir, int node) {
  return sys::LocalEndpointsAreFiles() ? InDoorDirectory(dir, MonitorSocketPath(node))
                                       : MonitorPipeName(dir, node);
}

}  // namespace

std::unique_ptr<MonitorPort> MonitorPort::Open(const std::string& dir, int node,
                                               const TextScreen& screen,
                                               std::function<NodeStatus()> status,
                                               std::string& note, bool* held) {
  note.clear();
  if (held != nullptr) *held = false;
  const std::string prefix = "No monitor for node " + std::to_string(node) + ": ";
  const std::string endpoint = EndpointOf(dir, node);
  const std::string marker =
      sys::LocalEndpointsAreFiles() ? "" : InDoorDirectory(dir, MonitorMarkerPath(node));
  Result<sys::LocalServerPtr, std::string> server =
      sys::NewLocalServer(InDoorDirectory(dir, kMonitorRunDir), endpoint, marker);
  if (!server) {
    note = prefix + server.error();
    return nullptr;
  }
  if (Result<void, std::string> run = sys::HaveLocalRunDirectory(**server); !run) {
    note = prefix + run.error();
    return nullptr;
  }
  Result<sys::LocalAnswer, std::string> answer = sys::WhatAnswersLocal(**server);
  if (!answer) {
    note = prefix + answer.error();
    return nullptr;
  }
  if (*answer == sys::LocalAnswer::kRunningServer) {
    note = prefix + "a running node of that number offers " + endpoint;
    if (held != nullptr) *held = true;
    return nullptr;
  }
  if (Result<void, std::string> listening =
          sys::ListenLocal(**server, static_cast<int>(kMaxMonitorClients));
      !listening) {
    note = prefix + listening.error();
    return nullptr;
  }
  auto port = std::unique_ptr<MonitorPort>(
      new MonitorPort(std::move(*server), node, screen, std::move(status)));
  port->Accept();  // a pipe may have a client at once
  return port;
}

int MonitorPort::ConnectToHolder(const std::string& dir, int node) {
  return sys::HoldLocalServer(EndpointOf(dir, node));
}

bool MonitorPort::HolderGone(int& fd) {
  return sys::LocalServerGone(fd);
}

void MonitorPort::CloseHolder(int& fd) {
  sys::CloseLocalHold(fd);
}

MonitorPort::MonitorPort(sys::LocalServerPtr server, int node, const TextScreen& screen,
                         std::function<NodeStatus()> status)
    : server_(std::move(server)), node_(node), screen_(screen), status_(std::move(status)) {}

// The socket's file, or the pipe's marker, goes with the server.
MonitorPort::~MonitorPort() {
  for (auto& client : clients_) {
    Write(*client);  // the last frame, as far as the connection takes it at once
    Drop(*client);
  }
}

void MonitorPort::Watch(std::vector<sys::Waited>& entries) {
  const intptr_t listening = sys::LocalServerWaitHandle(*server_);
  if (listening >= 0) entries.push_back(sys::Waited{listening, true});
  for (const auto& client : clients_) {
    if (client->link)
      sys::WatchLocalLink(*client->link, !client->closing, !client->out.empty(), entries);
  }
}

void MonitorPort::Service(const sys::Waited* entries, size_t count) {
  const bool attachedBefore = Attached();
  if (sys::WaitTellsEachEntry()) {
    const intptr_t listening = sys::LocalServerWaitHandle(*server_);
    for (size_t i = 0; i < count; ++i) {
      const sys::Waited& entry = entries[i];
      if (!(entry.readable || entry.writable || entry.broken) || entry.handle == listening)
        continue;
      auto found = std::find_if(clients_.begin(), clients_.end(), [&](const auto& c) {
        return c->link && sys::LocalWaitHandle(*c->link) == entry.handle;
      });
      if (found == clients_.end()) continue;
      Client& client = **found;
      if (entry.readable || entry.broken) Read(client);
      if (client.link && entry.writable) Write(client);
    }
    if (count > 0 && entries[0].handle == listening && entries[0].readable) Accept();
  } else {
    // The wait tells only that it ended: every operation is looked at. By index: Accept adds
    // clients, and a read may drop one.
    for (size_t i = 0; i < clients_.size(); ++i) {
      Client& client = *clients_[i];
      if (client.link && !client.closing) Read(client);
      if (client.link) Write(client);
    }
    Accept();
  }
  // What waited while the monitor's connection was full. Where the wait tells each entry, a
  // monitor that has just attached gets its first frame at the machine's next flush instead,
  // once the program has brought what only a watched screen keeps up to date (the status row's
  // time) up to now; where it does not, the pass that attached it sends it.
  if (attachedBefore || !sys::WaitTellsEachEntry()) Render();
  Sweep();
}

// A few rounds at most: each takes one client, and a flood of them waits for the next pass.
void MonitorPort::Accept() {
  for (size_t round = 0; round <= kMaxMonitorClients; ++round) {
    sys::LocalLinkPtr link = sys::AcceptLocal(*server_);
    if (!link) return;
    auto client = std::make_unique<Client>();
    client->link = std::move(link);
    Client& added = *client;
    clients_.push_back(std::move(client));
    if (!sys::LocalPeerTrusted(*server_, *added.link, MonitorPeerAllowed)) {
      Refuse(added, std::string("Only the node's own user or ") + sys::LocalSuperuser() +
                        " may watch node " + std::to_string(node_) + ".");
    } else if (sys::LocalReadsInFlight()) {
      Read(added);  // its first read in flight, whose end the wait watches
    }
    DropOldestWaiting();
  }
}

void MonitorPort::Read(Client& client) {
  size_t taken = 0;
  // The rounds are bounded too: a peer could send empty writes without end.
  for (int round = 0; client.link && taken < kMaxReadPerPass && round < 64; ++round) {
    std::string got;
    switch (sys::ReadLocal(*client.link, got)) {
      case sys::LocalRead::kNothingNow:
        return;
      case sys::LocalRead::kEnded:  // the peer has gone
        Drop(client);
        return;
      case sys::LocalRead::kGot:
        taken += got.size();
        Take(client, got);
        break;
    }
  }
}

void MonitorPort::Write(Client& client) {
  while (client.link && !client.out.empty()) {
    sys::LocalSend sent = sys::SendLocal(*client.link, client.out);
    client.out.erase(0, sent.sent);
    client.shellAskedUntil -= std::min(client.shellAskedUntil, sent.sent);
    if (sent.failed) {
      // A monitor that has gone may have sent keys before it went: they are the sysop's.
      if (client.attached) Read(client);
      Drop(client);
      return;
    }
    if (sent.full) return;
  }
  if (client.link && client.closing) Drop(client);
}

// What the connection holds already is still read by the peer after the close.
void MonitorPort::Drop(Client& client) {
  if (!client.link) return;
  client.link.reset();
  if (client.attached) shellRunning_ = false;
  client.attached = false;
}


bool MonitorPeerAllowed(uint32_t peerUid, uint32_t ownUid) {
  return peerUid == ownUid || peerUid == 0;
}

void MonitorPort::Handle(Client& client, const MonitorMessage& message) {
  if (!client.attached) {
    if (message.type == MonitorType::kList) {
      NodeStatus status = status_ ? status_() : NodeStatus{};
      Send(client, MonitorType::kList,
           EncodeNodeStatus(status.caller, status.minutesLeft,
                            message.payload == kListWithTerminal, status.terminal));
      client.closing = true;
      Write(client);
    } else if (message.type == MonitorType::kAttach) {
      if (Monitor() != nullptr) {
        Refuse(client, "Node " + std::to_string(node_) + " is being watched by another monitor.");
        return;
      }
      int columns = 80, rows = 25;
      if (std::sscanf(message.payload.c_str(), "%d %d", &columns, &rows) != 2 || columns < 1 ||
          rows < 1) {
        columns = 80;
        rows = 25;
      }
      client.attached = true;
      everAttached_ = true;
      bellOwed_ = false;
      renderer_ = ScreenRenderer{};
      renderer_.SetTerminalSize(columns, rows);
      Send(client, MonitorType::kAttached, std::to_string(node_));
    }
    return;
  }
  if (message.type == MonitorType::kKeys) {
    const std::string& keys = message.payload;
    for (size_t i = 0; i < keys.size(); ++i) {
      bool extended = keys[i] == '\0';
      if (extended && i + 1 >= keys.size()) break;  // half a key is no key
      if (codes_.size() + (extended ? 2 : 1) > kMaxKeyCodes) break;
      codes_.push_back(static_cast<uint8_t>(keys[i]));
      if (extended) codes_.push_back(static_cast<uint8_t>(keys[++i]));
    }
  } else if (message.type == MonitorType::kShellDone && client.shellAskedUntil == 0) {
    // A word sent before the request could have been read ends no shell: so a monitor that
    // reads nothing has at most one request waiting.
    shellRunning_ = false;
    renderer_.Invalidate();  // the shell had the monitor's terminal
  }
}

void MonitorPort::Send(Client& client, MonitorType type, const std::string& payload) {
  if (!client.link) return;
  client.out += EncodeMonitorMessage(type, payload);
  Write(client);
}

void MonitorPort::Refuse(Client& client, const std::string& why) {
  Send(client, MonitorType::kRefused, why);
  client.closing = true;
  if (client.link && client.out.empty()) Drop(client);
}

void MonitorPort::Take(Client& client, std::string_view bytes) {
  if (client.closing) return;
  client.in.Feed(bytes);
  while (client.link && !client.closing) {
    std::optional<MonitorMessage> message = client.in.Next();
    if (!message) break;
    Handle(client, *message);
  }
  if (client.in.Broken()) Drop(client);
}

void MonitorPort::DropOldestWaiting() {
  size_t waiting = 0;
  for (const auto& c : clients_) waiting += c->link && !c->attached ? 1 : 0;
  if (waiting <= kMaxMonitorClients) return;
  for (auto& c : clients_) {
    if (c->link && !c->attached) {
      Drop(*c);
      return;
    }
  }
}

void MonitorPort::Sweep() {
  std::erase_if(clients_, [](const auto& c) { return !c->link; });
}

MonitorPort::Client* MonitorPort::Monitor() {
  for (auto& client : clients_)
    if (client->link && client->attached) return client.get();
  return nullptr;
}

bool MonitorPort::Attached() const {
  return std::any_of(clients_.begin(), clients_.end(),
                     [](const auto& c) { return c->link && c->attached; });
}

uint8_t MonitorPort::TakeKey() {
  if (codes_.empty()) return 0;
  uint8_t code = codes_.front();
  codes_.pop_front();
  return code;
}

// A frame waits while the socket still holds the last one: the next frame then carries every
// change since, and the bells rung meanwhile, so a slow monitor costs the node no memory.
void MonitorPort::Render() {
  Client* monitor = Monitor();
  if (monitor == nullptr || shellRunning_ || !monitor->out.empty()) return;
  std::string frame = renderer_.Frame(screen_);
  if (bellOwed_) frame += '\a';
  bellOwed_ = false;
  if (!frame.empty()) Send(*monitor, MonitorType::kScreen, frame);
}

// At once when nothing waits for the socket, else with the next frame.
void MonitorPort::Bell() {
  Client* monitor = Monitor();
  if (monitor == nullptr || shellRunning_) return;
  if (monitor->out.empty()) {
    Send(*monitor, MonitorType::kScreen, "\a");
  } else {
    bellOwed_ = true;
  }
}

bool MonitorPort::StartShell() {
  Client* monitor = Monitor();
  if (monitor == nullptr) return false;
  shellRunning_ = true;
  bellOwed_ = false;  // the shell has the monitor's terminal
  Send(*monitor, MonitorType::kShell, "");
  if (monitor->link) monitor->shellAskedUntil = monitor->out.size();
  return true;
}

size_t MonitorPort::Queued() const {
  size_t bytes = 0;
  for (const auto& client : clients_) bytes += client->out.size();
  return bytes;
}

}  // namespace platform
