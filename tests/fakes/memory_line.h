// An in-memory line of a COM port: scripted input, a settable carrier, an output buffer of
// a set capacity that Flush empties into `received` (as much as flushLimit allows each time, so
// a test can make the line slow or stall it) and a purge empties as a line does, and a record
// of the speeds set.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "platform/face/line.h"

namespace fakes {

class MemoryLine : public platform::Line {
 public:
  std::string received;       // what the door sent, as far as it has been flushed
  std::string buffered;       // output not flushed yet
  std::deque<uint8_t> input;  // bytes from the caller, in order
  bool carrier = true;
  size_t capacity = 1024;        // bytes the output buffer holds
  size_t flushLimit = SIZE_MAX;  // bytes one Flush passes on
  std::vector<uint32_t> speeds;  // every SetSpeed, in order

  void Type(std::string_view text) { input.insert(input.end(), text.begin(), text.end()); }

  bool ByteReady() override { return !input.empty(); }
  uint8_t TakeByte() override {
    if (input.empty()) return 0;
    uint8_t byte = input.front();
    input.pop_front();
    return byte;
  }
  bool OutputRoom() override { return buffered.size() < capacity; }
  void Flush() override {
    size_t n = std::min(flushLimit, buffered.size());
    received += buffered.substr(0, n);
    buffered.erase(0, n);
    parts.erase(parts.begin(), parts.begin() + static_cast<std::ptrdiff_t>(n));
  }
  bool PurgeOutput() override {
    platform::PurgeFilter filter;
    std::string kept;
    std::vector<platform::OutputPart> keptParts;
    for (size_t i = 0; i < buffered.size(); ++i) {
      if (!filter.Keep(parts[i])) continue;
      kept += buffered[i];
      keptParts.push_back(parts[i]);
    }
    buffered = kept;
    parts = keptParts;
    return filter.LastKept();
  }
  bool Carrier() override { return carrier; }
  void SetSpeed(uint32_t bitsPerSecond) override { speeds.push_back(bitsPerSecond); }

 protected:
  void Put(uint8_t byte, platform::OutputPart part) override {
    buffered.push_back(static_cast<char>(byte));
    parts.push_back(part);
  }

 private:
  std::vector<platform::OutputPart> parts;  // of each byte of buffered
};

// Every byte the line has ready now, in order.
inline std::string ReadAll(platform::Line& line) {
  std::string got;
  while (line.ByteReady()) got += static_cast<char>(line.TakeByte());
  return got;
}

// Flushes line, which writes into raw, and takes what reached the far end since the last call.
inline std::string TakeSent(platform::Line& line, MemoryLine& raw) {
  line.Flush();
  std::string sent = raw.received;
  raw.received.clear();
  return sent;
}

}  // namespace fakes
