// A line that does nothing but run a step at every flush, for tests of when the machine
// flushes the caller's line.
#pragma once
#include <functional>
#include <utility>

#include "platform/face/line.h"

namespace testing_support {

class FlushLoggingLine : public platform::Line {
 public:
  explicit FlushLoggingLine(std::function<void()> onFlush) : onFlush_(std::move(onFlush)) {}
  bool ByteReady() override { return false; }
  uint8_t TakeByte() override { return 0; }
  bool OutputRoom() override { return true; }
  void Flush() override { onFlush_(); }
  bool Carrier() override { return true; }
  void SetSpeed(uint32_t) override {}

 protected:
  void Put(uint8_t, platform::OutputPart) override {}

 private:
  std::function<void()> onFlush_;
};

}  // namespace testing_support
