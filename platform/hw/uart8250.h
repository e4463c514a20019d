// A model of an 8250 UART (no FIFO) as a device on the I/O bus, with the COM port's line
// behind it.
//
// The line is modelled as pulled, not pushed: the receive buffer is refilled from the line
// one byte at a time whenever it is empty (after a read of it, and at every Service), so bytes
// wait in the line and none is lost between it and the UART. Likewise a byte written to the
// transmit holding register goes to the line's output buffer at once when it has room, and
// otherwise stays in the register (THR not empty) until a later Service finds room.
//
// There is no FIFO. A write of FCR with the clear-transmit bit drops what the line holds that
// it has not written yet (the bytes that a real line would still be carrying), so that a
// driver's purge reaches the line; the byte held in THR stays, as a byte in a 16550's shift
// register does.
//
// Every register access and every change from the line ends in Update, which works out the
// interrupt identification and the IRQ output line. The line is the pending condition gated by
// MCR OUT2, as on a PC's serial card. Not modelled: loop mode (the MCR bit is only stored),
// parity, framing and break errors from the line, CTS, DSR and ring (always 0), and writes to
// LSR and MSR (ignored).
#pragma once
#include <cstdint>
#include <functional>

#include "platform/hw/iobus.h"
#include "platform/hw/uart_regs.h"
#include "platform/face/line.h"

namespace platform {

class Uart8250 : public IoDevice {
 public:
  // Bytes taken from the line between two Service calls at most; past that the receive
  // buffer stays empty until the next Service, so a flood on the line cannot keep an interrupt
  // handler reading forever. The bytes wait in the line.
  static constexpr int kReceiveBurst = 4096;

  uint8_t Read(uint16_t offset) override;
  void Write(uint16_t offset, uint8_t value) override;

  // The COM port's line; null for none (carrier low, sent bytes vanish).
  void SetLine(Line* line);
  // Called with the new level whenever the IRQ output changes.
  void SetIrqOutput(std::function<void(bool)> output) { irqOutput_ = std::move(output); }
  bool IrqOutput() const { return irq_; }

  // One pass of the machine's wait: follows the carrier, moves a held THR byte when the line
  // has room, and refills an empty receive buffer; true when a byte came in from the line or
  // its carrier came or went (a line lost while the wait sent to it is known before it blocks).
  bool Service();
  // A byte arriving from the line this instant, as a real line pushes it: while the receive
  // buffer is still full the new byte replaces the old one and sets overrun.
  void Arrive(uint8_t byte);

 private:
  // Works out the interrupt identification and the IRQ output from the registers.
  void Update();
  uint8_t ReadRbr();
  void WriteThr(uint8_t value);
  void WriteIer(uint8_t value);
  void WriteDivisor(uint16_t offset, uint8_t value);
  // Takes the next byte from the line into an empty receive buffer.
  void Refill();
  // Hands a held THR byte to the line when it has room (or to nowhere without one).
  void MoveThr();
  // Sets DCD from the line's carrier, with its change bit.
  void FollowCarrier();

  Line* line_ = nullptr;
  std::function<void(bool)> irqOutput_;
  bool irq_ = false;
  bool thrInterrupt_ = false;  // THR-empty interrupt latched (reported only while IER bit 1)
  int pulled_ = 0;             // bytes taken from the line since the last Service

  uint8_t rbr_ = 0;
  uint8_t thr_ = 0;
  uint8_t ier_ = 0;
  uint8_t iir_ = uart::Iir::kNonePending;
  uint8_t lcr_ = 0;
  uint8_t mcr_ = 0;
  uint8_t lsr_ = uart::Lsr::kThrEmpty | uart::Lsr::kTransmitterEmpty;
  uint8_t msr_ = 0;
  uint8_t scratch_ = 0;
  uint8_t dll_ = 0x0C;  // 9600 bits per second until someone sets the divisor
  uint8_t dlm_ = 0;
};

}  // namespace platform
