#include "platform/hw/cpu.h"

#include "platform/hw/pic8259.h"

namespace platform {

namespace {

// Puts a flag back when the scope ends, also when a handler's Halt unwinds through it, so that
// the exit steps still find interrupts working.
class Restore {
 public:
  Restore(bool& flag, bool value) : flag_(flag), saved_(flag) { flag_ = value; }
  ~Restore() { flag_ = saved_; }
  Restore(const Restore&) = delete;
  Restore& operator=(const Restore&) = delete;

 private:
  bool& flag_;
  bool saved_;
};

}  // namespace

void Cpu::EnableInterrupts() {
  interruptsEnabled_ = true;
  DeliverInterrupts();
}

void Cpu::Int(uint8_t vector, Registers& regs) {
  InterruptHandler handler = vectors_[vector];  // a copy: the handler may replace its vector
  if (!handler) return;
  Restore flag(interruptsEnabled_, false);
  handler(regs);
}

bool Cpu::DeliverInterrupts() {
  if (!pic_ || delivering_) return false;
  Restore busy(delivering_, true);
  bool ran = false;
  while (interruptsEnabled_ && pic_->InterruptRequest()) {
    std::optional<uint8_t> vector = pic_->Acknowledge();
    if (!vector) break;
    InterruptHandler handler = vectors_[*vector];
    if (!handler) {
      pic_->EndOfInterrupt(*vector - Pic8259::kVectorBase);
      continue;
    }
    Registers scratch;  // a handler works on its own set: the interrupted code's stays as it was
    Restore flag(interruptsEnabled_, false);
    handler(scratch);
    ran = true;
  }
  return ran;
}

}  // namespace platform
