// mfmonitor's connections to the nodes, what both systems share: the names of the run
// directory's entries, and the messages that have arrived.
#include "platform/monitor/monitorclient.h"

#include <charconv>
#include <chrono>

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
