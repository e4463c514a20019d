// A fake caller on the line: records every byte the door sends, hands over scripted characters,
// and reports carrier as the test sets it.
#pragma once
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "doorlayer/serial/link.h"

namespace fakes {

struct FakeLine {
  std::string sent;            // bytes the door sent, in order
  std::deque<uint8_t> incoming;  // characters the caller typed
  bool carrier = true;
  bool open = false;
  int purges = 0;
  int drains = 0;
  uint16_t speed = 0;
  uint16_t port = 0;
};

class FakeBackend : public door::serial::LinkBackend {
 public:
  explicit FakeBackend(FakeLine& line) : line_(line) {}
  bool Open(uint16_t comPort) override {
    line_.port = comPort;
    line_.open = true;
    return true;
  }
  void SetSpeed(uint16_t bps) override { line_.speed = bps; }
  void Send(uint8_t ch) override { line_.sent.push_back(static_cast<char>(ch)); }
  bool CharReady() override { return !line_.incoming.empty(); }
  uint8_t Receive() override {
    if (line_.incoming.empty()) return 0;
    uint8_t c = line_.incoming.front();
    line_.incoming.pop_front();
    return c;
  }
  bool Carrier() override { return line_.carrier; }
  void Drain() override { ++line_.drains; }
  void Purge() override { ++line_.purges; }
  void Close() override { line_.open = false; }

 private:
  FakeLine& line_;
};

// Binds a fake line to both drivers of a link and opens it, as start-up does for a remote caller.
inline void ConnectFakeLine(door::serial::Link& link, FakeLine& line) {
  link.SetBackend(door::serial::LinkDriver::kFossil, std::make_unique<FakeBackend>(line));
  link.SetBackend(door::serial::LinkDriver::kInternal, std::make_unique<FakeBackend>(line));
  link.Open(1);
}

}  // namespace fakes
