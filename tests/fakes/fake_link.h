// A fake caller on the line: records every byte the door sends, hands over scripted characters,
// reports carrier as the test sets it, and logs every call of the back-end as a line of text, so
// that a test asserts the order of opens, speeds, drains, purges and closes with ElementsAre.
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "doorlayer/serial/link.h"

namespace fakes {

struct FakeLine {
  std::string sent;              // every byte the door sent, in order
  std::deque<uint8_t> incoming;  // characters the caller typed
  bool carrier = true;
  // The line takes this many bytes, then no more: the back-end has no room, and the caller's
  // keys in whenStalled arrive (a caller who stopped reading and typed).
  size_t takes = SIZE_MAX;
  std::string whenStalled;
  // The back-end's calls in order: "open 1", "speed 2400", "send <bytes>" (a run of sends is one
  // entry), "drain", "purge", "close". Character tests and reads are not logged.
  std::vector<std::string> calls;

  // The calls without the sends: what was done to the line itself.
  std::vector<std::string> Controls() const {
    std::vector<std::string> controls;
    for (const std::string& call : calls) {
      if (call.rfind("send ", 0) != 0) controls.push_back(call);
    }
    return controls;
  }
};

class FakeBackend : public door::serial::LinkBackend {
 public:
  explicit FakeBackend(FakeLine& line) : line_(line) {}
  bool Open(uint16_t comPort, door::serial::RingSizes) override {
    line_.calls.push_back("open " + std::to_string(comPort));
    return true;
  }
  void SetSpeed(uint16_t bps) override { line_.calls.push_back("speed " + std::to_string(bps)); }
  void Send(uint8_t ch) override {
    line_.sent.push_back(static_cast<char>(ch));
    if (line_.calls.empty() || line_.calls.back().rfind("send ", 0) != 0) {
      line_.calls.push_back("send ");
    }
    line_.calls.back().push_back(static_cast<char>(ch));
  }
  bool OutputRoom() override {
    if (line_.sent.size() < line_.takes) return true;
    line_.incoming.insert(line_.incoming.end(), line_.whenStalled.begin(), line_.whenStalled.end());
    line_.whenStalled.clear();
    return false;
  }
  bool CharReady() override { return !line_.incoming.empty(); }
  uint8_t TakeChar() override {
    if (line_.incoming.empty()) return 0;
    uint8_t c = line_.incoming.front();
    line_.incoming.pop_front();
    return c;
  }
  bool Carrier() override { return line_.carrier; }
  void Drain() override { line_.calls.push_back("drain"); }
  void Purge() override { line_.calls.push_back("purge"); }
  void Close() override { line_.calls.push_back("close"); }

 private:
  FakeLine& line_;
};

// Binds a fake line to both drivers of a link, as the serial link's set-up does, unopened.
inline void BindFakeLine(door::serial::Link& link, FakeLine& line) {
  link.SetBackend(door::serial::LinkDriver::kFossil, std::make_unique<FakeBackend>(line));
  link.SetBackend(door::serial::LinkDriver::kInternal, std::make_unique<FakeBackend>(line));
}

// Binds a fake line and opens it on port 1, as start-up does for a remote caller.
inline void ConnectFakeLine(door::serial::Link& link, FakeLine& line) {
  BindFakeLine(link, line);
  link.Open(1);
}

}  // namespace fakes
