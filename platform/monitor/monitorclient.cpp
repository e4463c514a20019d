// mfmonitor's connections to the nodes, over the system's local connections (a node's socket,
// or its named pipe on Windows): the nodes listed from the run directory's entries, the
// connection, its messages and the wait of an attached monitor.
#include "platform/monitor/monitorclient.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdint>

#include "platform/face/syslocal.h"
#include "platform/face/syswait.h"
#include "platform/terminal/terminal.h"

namespace platform {

int MonitorNodeOfName(std::string_view name, std::string_view suffix) {
  constexpr std::string_view kPrefix = "node";
  // The name must be longer than prefix and suffix together, so "node.sock" (9 = 4 + 5) gives 0
  // and the length subtracted below cannot wrap.
  if (name.size() <= kPrefix.size() + suffix.size() || !name.starts_with(kPrefix) ||
      !name.ends_with(suffix))
    return 0;
  std::string_view digits =
      name.substr(kPrefix.size(), name.size() - kPrefix.size() - suffix.size());
  int node = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), node);
  // The digits must be used up to the end: "node12x.sock" stops at the x and gives 0.
  // "node-3.sock" does parse, as -3, and is turned away by the sign test below.
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) return 0;
  return node > 0 ? node : 0;
}

// A node's entry in the run directory: its socket, or the marker of its pipe.
Result<std::vector<int>, std::string> MonitorSocketNodes() {
  const char* suffix = sys::LocalEndpointsAreFiles() ? ".sock" : ".pipe";
  Result<std::vector<std::string>, std::string> names = sys::LocalEndpointNames(kMonitorRunDir);
  if (!names) return Fail(names.error());
  std::vector<int> nodes;
  for (const std::string& name : *names) {
    int node = MonitorNodeOfName(name, suffix);
    if (node > 0) nodes.push_back(node);
  }
  std::sort(nodes.begin(), nodes.end());
  return nodes;
}

Result<std::unique_ptr<MonitorClient>, MonitorClient::NotConnected> MonitorClient::Connect(
    int node) {
  const std::string endpoint =
      sys::LocalEndpointsAreFiles() ? MonitorSocketPath(node) : MonitorPipeName(".", node);
  Result<sys::LocalLinkPtr, sys::NotConnected> link = sys::ConnectLocal(endpoint, kMonitorRunDir);
  if (!link) return Fail(NotConnected{link.error().nobodyThere, link.error().reason});
  return std::unique_ptr<MonitorClient>(new MonitorClient(std::move(*link)));
}

MonitorClient::MonitorClient(sys::LocalLinkPtr link) : link_(std::move(link)) {}

MonitorClient::~MonitorClient() = default;

bool MonitorClient::Send(MonitorType type, std::string_view payload) {
  // The node has gone or closed on us; what it said before that is still to be read.
  if (!sendFailed_ && !sys::SendAll(*link_, EncodeMonitorMessage(type, payload)))
    sendFailed_ = true;
  return !sendFailed_;
}

// Takes what has come, read after read, until nothing more is there now.
void MonitorClient::ReadAvailable() {
  while (!closed_) {
    std::string got;
    switch (sys::ReadLocal(*link_, got)) {
      case sys::LocalRead::kNothingNow:
        return;
      case sys::LocalRead::kEnded:  // the node closed, or reset with our keys unread
        closed_ = true;
        return;
      case sys::LocalRead::kGot:
        in_.Feed(got);
        if (in_.Broken()) closed_ = true;
        break;
    }
  }
}

void MonitorClient::Wait(Terminal* terminal, int timeoutMs) {
  // Where the wait is for a read in flight, one is put in flight first.
  if (sys::LocalReadsInFlight()) ReadAvailable();
  std::vector<sys::Waited> entries;
  const intptr_t fromNode = closed_ ? -1 : sys::LocalWaitHandle(*link_);
  if (fromNode >= 0) entries.push_back(sys::Waited{fromNode, true});
  // The terminal's keys: a descriptor to poll, or the console's input handle (signalled while
  // input events wait in it; none until the console is taken over, and while it is lent).
  intptr_t keys = terminal != nullptr ? terminal->InputDescriptor() : -1;
  if (keys < 0 && terminal != nullptr && terminal->InputHandle() != nullptr)
    keys = reinterpret_cast<intptr_t>(terminal->InputHandle());
  if (keys >= 0) {
    entries.push_back(sys::Waited{keys, true});
    int escape = terminal->EscapeWaitMs();
    if (escape >= 0) timeoutMs = std::min(timeoutMs, escape);
  }
  if (sys::WaitForAny(entries, std::max(timeoutMs, 0)) != sys::WaitEnd::kWoken) return;
  if (fromNode >= 0 && entries[0].readable) ReadAvailable();
  // The console's events are read without waiting, whichever handle woke the wait.
  if (keys >= 0 && entries.back().readable) terminal->Readable();
}

std::optional<MonitorMessage> MonitorClient::Next() {
  return in_.Next();
}

std::optional<MonitorMessage> MonitorClient::Receive(int timeoutMs) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point end = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    // Queued messages come before the closed and time-out tests, so what arrived ahead of a close
    // is still handed out.
    if (std::optional<MonitorMessage> message = in_.Next()) return message;
    // Rounded up, so a last 0.4 ms waits as 1 ms instead of counting as time run out.
    auto left = std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now()).count();
    if (closed_ || left <= 0) return std::nullopt;
    Wait(nullptr, static_cast<int>(left));
  }
}

}  // namespace platform
