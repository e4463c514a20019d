#include "platform/hw/pic8259.h"

namespace platform {

uint8_t Pic8259::Read(uint16_t offset) {
  if (offset == 1) return imr_;
  return readInService_ ? isr_ : irr_;
}

void Pic8259::Write(uint16_t offset, uint8_t value) {
  if (offset == 1) {
    if (initWordsLeft_ > 0) {
      --initWordsLeft_;
    } else {
      imr_ = value;
    }
    return;
  }
  if (value & 0x10) {  // ICW1: ICW2 follows, ICW3 unless single, ICW4 when asked for
    initWordsLeft_ = 1 + ((value & 0x02) ? 0 : 1) + ((value & 0x01) ? 1 : 0);
  } else if (value & 0x08) {  // OCW3
    if (value & 0x02) readInService_ = (value & 0x01) != 0;
  } else if ((value & 0xE0) == 0x20) {  // non-specific EOI: the highest IRQ in service
    for (int irq = 0; irq < 8; ++irq) {
      if (isr_ & (1 << irq)) {
        EndOfInterrupt(irq);
        break;
      }
    }
  } else if ((value & 0xE0) == 0x60) {  // specific EOI
    EndOfInterrupt(value & 0x07);
  }
}

void Pic8259::SetLine(int irq, bool level) {
  uint8_t bit = static_cast<uint8_t>(1 << irq);
  if (level && !(lines_ & bit)) irr_ |= bit;
  lines_ = level ? (lines_ | bit) : (lines_ & ~bit);
}

std::optional<uint8_t> Pic8259::Acknowledge() {
  int irq = Due();
  if (irq < 0) return std::nullopt;
  uint8_t bit = static_cast<uint8_t>(1 << irq);
  irr_ &= ~bit;
  isr_ |= bit;
  return static_cast<uint8_t>(kVectorBase + irq);
}

void Pic8259::EndOfInterrupt(int irq) {
  isr_ &= ~(1 << irq);
}

// Going from the highest priority down, an IRQ in service blocks itself and everything below.
int Pic8259::Due() const {
  for (int irq = 0; irq < 8; ++irq) {
    uint8_t bit = static_cast<uint8_t>(1 << irq);
    if (isr_ & bit) return -1;
    if ((irr_ & bit) && !(imr_ & bit)) return irq;
  }
  return -1;
}

}  // namespace platform
