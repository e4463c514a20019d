// The monitor's messages: framing and the list line.
#include "platform/monitor/monitorwire.h"

#include <charconv>
#include <cstdio>

#include "platform/face/sysmounts.h"

namespace platform {

namespace {

// Turns monitor messages into bytes and back, and does the same for the text of the list line.
// Received bytes gather in held_ until a message is whole, then it waits in ready_ for Next, so
// one Feed may yield none or several. A bad header stops further reading, but messages queued
// before it can still be taken.
constexpr size_t kHeaderBytes = 5;

// A type added to MonitorType must be listed here too, or the reader breaks the stream on it.
bool KnownType(uint8_t type) {
  switch (static_cast<MonitorType>(type)) {
    case MonitorType::kList:
    case MonitorType::kAttach:
    case MonitorType::kAttached:
    case MonitorType::kRefused:
    case MonitorType::kScreen:
    case MonitorType::kKeys:
    case MonitorType::kShell:
    case MonitorType::kShellDone:
      return true;
  }
  return false;
}

}  // namespace

std::string MonitorSocketPath(int node) {
  return std::string(kMonitorRunDir) + "/node" + std::to_string(node) + ".sock";
}

// Named pipes share one name space for the whole machine, so a pipe's name carries the door
// directory's identity beside the node's number, and both the node and mfmonitor make it from
// the directory alone.
std::string MonitorPipeName(const std::string& dir, int node) {
  // FNV-1a over the identity's UTF-16 units: the name stays short whatever the path's length.
  uint64_t hash = 0xcbf29ce484222325ull;
  for (char16_t unit : sys::DirectoryIdentity(dir)) {
    for (int shift = 0; shift < 16; shift += 8) {
      hash ^= (static_cast<uint16_t>(unit) >> shift) & 0xFF;
      hash *= 0x100000001b3ull;
    }
  }
  char name[96];
  std::snprintf(name, sizeof name, "\\\\.\\pipe\\moonflip-%016llx-node%d",
                static_cast<unsigned long long>(hash), node);
  return name;
}

std::string MonitorMarkerPath(int node) {
  return std::string(kMonitorRunDir) + "\\node" + std::to_string(node) + ".pipe";
}

std::string EncodeMonitorMessage(MonitorType type, std::string_view payload) {
  std::string out;
  out.reserve(kHeaderBytes + payload.size());
  out += static_cast<char>(type);
  const auto size = static_cast<uint32_t>(payload.size());
  // A payload of 300 bytes gives the length bytes 0, 0, 1, 44.
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((size >> shift) & 0xFF);
  out += payload;
  return out;
}

void MonitorReader::Feed(std::string_view bytes) {
  if (broken_) return;
  held_ += bytes;
  size_t at = 0;
  while (held_.size() - at >= kHeaderBytes) {
    const auto type = static_cast<uint8_t>(held_[at]);
    uint32_t size = 0;
    for (size_t i = 1; i < kHeaderBytes; ++i)
      size = size << 8 | static_cast<uint8_t>(held_[at + i]);
    // Judged from the header alone, so an oversized payload is never waited for or collected.
    if (!KnownType(type) || size > kMaxMonitorPayload) {
      broken_ = true;
      held_.clear();
      return;
    }
    // The loop condition keeps this subtraction from wrapping below zero.
    if (held_.size() - at - kHeaderBytes < size) break;
    ready_.push_back({static_cast<MonitorType>(type), held_.substr(at + kHeaderBytes, size)});
    at += kHeaderBytes + size;
  }
  // Drops the messages cut out above in one go; an unfinished one stays for the next Feed.
  held_.erase(0, at);
}

std::optional<MonitorMessage> MonitorReader::Next() {
  if (ready_.empty()) return std::nullopt;
  MonitorMessage message = std::move(ready_.front());
  ready_.pop_front();
  return message;
}

std::string EncodeNodeStatus(std::string_view caller, int minutesLeft, bool withTerminal,
                             std::string_view terminal) {
  std::string line = std::string(caller) + '\t' + std::to_string(minutesLeft);
  if (withTerminal) line += '\t' + std::string(terminal);
  return line;
}

bool DecodeNodeStatus(std::string_view payload, std::string& caller, int& minutesLeft,
                      std::string& terminal) {
  size_t tab = payload.find('\t');
  if (tab == std::string_view::npos) return false;
  std::string_view number = payload.substr(tab + 1);
  size_t second = number.find('\t');
  std::string_view rest = second == std::string_view::npos ? "" : number.substr(second + 1);
  // Without a second TAB, second is npos and the whole rest stays the number.
  number = number.substr(0, second);
  auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), minutesLeft);
  // The number must fill its field: "12x" fails, though minutesLeft is then already 12, while
  // caller and terminal are untouched.
  if (number.empty() || error != std::errc() || end != number.data() + number.size()) return false;
  caller = payload.substr(0, tab);
  terminal = rest;
  return true;
}

}  // namespace platform
