// A line over another line that changes what passes through it (the telnet protocol, UTF-8).
// Input is taken from the inner line a byte at a time until one is the door's; output that the
// inner line had no room for is held here and goes out first, at every flush and before any
// new output.
#pragma once
#include <cstdint>
#include <memory>

#include "platform/face/line.h"

namespace platform {

class FilterLine : public Line {
 public:
  bool ByteReady() override;
  uint8_t TakeByte() override;
  bool OutputRoom() override;
  void Flush() override;
  bool Carrier() override { return inner_->Carrier(); }
  void SetSpeed(uint32_t bitsPerSecond) override { inner_->SetSpeed(bitsPerSecond); }
  WaitInterest Interest() const override;
  void InputMayWait(bool mayWait) override { inner_->InputMayWait(mayWait); }

 protected:
  explicit FilterLine(std::unique_ptr<Line> inner) : inner_(std::move(inner)) {}
  // Filters one byte from the inner line; true with *data set when it gives the door a byte.
  virtual bool Filter(uint8_t byte, uint8_t* data) = 0;
  // Moves held output into the inner line as far as it has room.
  virtual void MoveHeld() = 0;
  // True while output is held that the inner line had no room for.
  virtual bool Holding() const = 0;

  std::unique_ptr<Line> inner_;

 private:
  bool hasData_ = false;  // a byte for the door is waiting in data_
  uint8_t data_ = 0;
};

}  // namespace platform
