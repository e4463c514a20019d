// The CPU as the door's drivers see it: the general registers of a software interrupt call, the
// interrupt flag, the 256 interrupt vectors, software interrupts, and the delivery of hardware
// interrupts from the 8259.
//
// There are no threads and no signals: a hardware interrupt runs only where the program lets it,
// at EnableInterrupts and at every pass of the machine's wait (DeliverInterrupts). Its handler
// runs with interrupts disabled, and the flag is put back when it returns, as IRET does. While a
// handler runs no other is started, even if it enables interrupts: the next one waits until it
// has returned. An IRQ whose vector holds no handler is acknowledged and ended at once (a real
// PC would jump into whatever the vector pointed at; dropping it keeps the controller usable).
#pragma once
#include <array>
#include <cstdint>
#include <functional>

namespace platform {

class Pic8259;

struct Registers {
  uint16_t ax = 0, bx = 0, cx = 0, dx = 0, si = 0, di = 0;

  uint8_t Ah() const { return static_cast<uint8_t>(ax >> 8); }
  uint8_t Al() const { return static_cast<uint8_t>(ax); }
  uint8_t Bh() const { return static_cast<uint8_t>(bx >> 8); }
  uint8_t Bl() const { return static_cast<uint8_t>(bx); }
  void SetAh(uint8_t v) { ax = static_cast<uint16_t>(v << 8 | (ax & 0xFF)); }
  void SetAl(uint8_t v) { ax = static_cast<uint16_t>((ax & 0xFF00) | v); }
  void SetBh(uint8_t v) { bx = static_cast<uint16_t>(v << 8 | (bx & 0xFF)); }
  void SetBl(uint8_t v) { bx = static_cast<uint16_t>((bx & 0xFF00) | v); }
};

// What an interrupt vector points at. Empty: nothing installed.
using InterruptHandler = std::function<void(Registers&)>;

class Cpu {
 public:
  // The controller whose requests are delivered; null for none.
  explicit Cpu(Pic8259* pic = nullptr) : pic_(pic) {}

  // CLI: hardware interrupts wait.
  void DisableInterrupts() { interruptsEnabled_ = false; }
  // STI: hardware interrupts may run, and any that is due runs now.
  void EnableInterrupts();
  bool InterruptsEnabled() const { return interruptsEnabled_; }

  InterruptHandler GetVector(uint8_t vector) const { return vectors_[vector]; }
  void SetVector(uint8_t vector, InterruptHandler handler) {
    vectors_[vector] = std::move(handler);
  }

  // INT n: runs the vector's handler on the registers, with interrupts disabled until it returns.
  // With no handler the registers come back unchanged.
  void Int(uint8_t vector, Registers& regs);
  // Runs the handler of every due IRQ while interrupts are enabled; true when one ran.
  bool DeliverInterrupts();

 private:
  Pic8259* pic_;
  bool interruptsEnabled_ = true;
  bool delivering_ = false;
  std::array<InterruptHandler, 256> vectors_;
};

}  // namespace platform
