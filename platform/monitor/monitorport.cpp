// A node's monitor port, what both systems share: the messages of a connection, the list line,
// the attached monitor's keys and frames, and the shell in the monitor's terminal.
#include "platform/monitor/monitorport.h"

#include <algorithm>
#include <cstdio>
#include <optional>

namespace platform {

std::unique_ptr<MonitorPort> MonitorPort::Open(const std::string& dir, int node,
                                               const TextScreen& screen,
                                               std::function<NodeStatus()> status,
                                               std::string& note, bool* held) {
  note.clear();
  if (held != nullptr) *held = false;
  const std::string prefix = "No monitor for node " + std::to_string(node) + ": ";
  std::string why;
  EndpointPtr endpoint = NewEndpoint(dir, node, why);
  if (!endpoint || !HaveRunDirectory(*endpoint, why)) {
    note = prefix + why;
    return nullptr;
  }
  switch (WhatAnswers(*endpoint, why)) {
    case Found::kRunningNode:
      note = prefix + "a running node of that number offers " + why;
      if (held != nullptr) *held = true;
      return nullptr;
    case Found::kError:
      note = prefix + why;
      return nullptr;
    case Found::kNothing:
      break;
  }
  if (!StartListening(*endpoint, why)) {
    note = prefix + why;
    return nullptr;
  }
  auto port = std::unique_ptr<MonitorPort>(
      new MonitorPort(std::move(endpoint), node, screen, std::move(status)));
  port->FirstService();
  return port;
}

namespace {

// Key codes waiting at most, as the PC's keyboard buffer had a bound; more are dropped.
constexpr size_t kMaxKeyCodes = 128;

}  // namespace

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
  if (client.fd < 0) return;
  client.out += EncodeMonitorMessage(type, payload);
  Write(client);
}

void MonitorPort::Refuse(Client& client, const std::string& why) {
  Send(client, MonitorType::kRefused, why);
  client.closing = true;
  if (client.fd >= 0 && client.out.empty()) Drop(client);
}

void MonitorPort::Take(Client& client, std::string_view bytes) {
  if (client.closing) return;
  client.in.Feed(bytes);
  while (client.fd >= 0 && !client.closing) {
    std::optional<MonitorMessage> message = client.in.Next();
    if (!message) break;
    Handle(client, *message);
  }
  if (client.in.Broken()) Drop(client);
}

void MonitorPort::DropOldestWaiting() {
  size_t waiting = 0;
  for (const auto& c : clients_) waiting += c->fd >= 0 && !c->attached ? 1 : 0;
  if (waiting <= kMaxMonitorClients) return;
  for (auto& c : clients_) {
    if (c->fd >= 0 && !c->attached) {
      Drop(*c);
      return;
    }
  }
}

void MonitorPort::Sweep() {
  std::erase_if(clients_, [](const auto& c) { return c->fd < 0; });
}

MonitorPort::Client* MonitorPort::Monitor() {
  for (auto& client : clients_)
    if (client->fd >= 0 && client->attached) return client.get();
  return nullptr;
}

bool MonitorPort::Attached() const {
  return std::any_of(clients_.begin(), clients_.end(),
                     [](const auto& c) { return c->fd >= 0 && c->attached; });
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
  if (monitor->fd >= 0) monitor->shellAskedUntil = monitor->out.size();
  return true;
}

size_t MonitorPort::Queued() const {
  size_t bytes = 0;
  for (const auto& client : clients_) bytes += client->out.size();
  return bytes;
}

}  // namespace platform
