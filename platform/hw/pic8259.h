// A model of the PC's 8259 interrupt controller at ports 20h and 21h, as the BIOS left it set
// up: vectors 08h to 0Fh for IRQ 0 to 7, fully nested priority with IRQ 0 highest, inputs
// triggered by a rising edge.
//
// Port 21h reads and writes the mask register. Port 20h takes the non-specific end of interrupt
// (20h), the specific one (60h + IRQ) and the read-register command (0Ah request, 0Bh
// in-service), and reads the register chosen last (request at first). Initialisation words are
// accepted and ignored: an ICW1 at 20h makes the next ICW2 to ICW4 at 21h go by without
// touching the mask. Rotation, priority setting, special mask and poll commands are ignored.
#pragma once
#include <cstdint>
#include <optional>

#include "platform/hw/iobus.h"

namespace platform {

class Pic8259 : public IoDevice {
 public:
  static constexpr uint16_t kPort = 0x20;
  static constexpr uint8_t kVectorBase = 0x08;
  static constexpr uint8_t kEndOfInterrupt = 0x20;
  // What the BIOS leaves masked: every line but the timer, the keyboard and the cascade input.
  static constexpr uint8_t kBiosMask = 0xF8;

  uint8_t Read(uint16_t offset) override;
  void Write(uint16_t offset, uint8_t value) override;

  // Sets the level of input irq (0 to 7); a rising edge latches its request bit.
  void SetLine(int irq, bool level);
  // The INTR output: a request is due (unmasked, and no equal or higher IRQ in service).
  bool InterruptRequest() const { return Due() >= 0; }
  // The CPU's acknowledge: puts the due request in service and gives its vector; none when
  // nothing is due.
  std::optional<uint8_t> Acknowledge();
  // Clears the in-service bit of irq, as a specific end of interrupt does.
  void EndOfInterrupt(int irq);

  uint8_t Mask() const { return imr_; }
  uint8_t Requests() const { return irr_; }
  uint8_t InService() const { return isr_; }

 private:
  // The IRQ that would be delivered now, or -1.
  int Due() const;

  uint8_t imr_ = kBiosMask;
  uint8_t irr_ = 0;
  uint8_t isr_ = 0;
  uint8_t lines_ = 0;
  bool readInService_ = false;
  int initWordsLeft_ = 0;
};

}  // namespace platform
