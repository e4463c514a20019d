// The internal back-end: the door's own interrupt-driven driver for the 8250 UARTs of COM1 to
// COM4. It reaches the hardware only through port I/O, the interrupt vectors, the CPU's
// interrupt flag and its own handler; main-line code changes what it shares with the handler
// only with interrupts disabled.
#pragma once
#include <array>
#include <cstdint>
#include <functional>

#include "doorlayer/serial/link.h"
#include "doorlayer/serial/ringbuffer.h"
#include "platform/face/clock.h"
#include "platform/hw/cpu.h"
#include "platform/hw/iobus.h"

namespace door::serial {

// One COM port's state in the driver.
struct UartPort {
  bool open = false;
  RingBuffer input;
  RingBuffer output;
  uint8_t status = link_status::kStart;    // LinkStatus
  uint8_t savedIer = 0;                    // the IER value found at open
  platform::InterruptHandler savedVector;  // the vector's handler before the driver's own
};

class UartDriver : public LinkBackend {
 public:
  // The machine's wait: flushes output and blocks until input arrives or timeoutMs has passed,
  // servicing the hardware on the way.
  using Wait = std::function<void(int timeoutMs)>;

  UartDriver(platform::Cpu& cpu, platform::IoBus& bus, platform::Clock& clock, Wait wait);

  [[nodiscard]] bool Open(uint16_t comPort, RingSizes rings) override;
  void SetSpeed(uint16_t bitsPerSecond) override;
  // DTR, RTS and OUT2 raised (OUT2 lets the UART interrupt) and both rings emptied; the
  // divisor and the line format stay.
  void TakeOver() override;
  void Send(uint8_t ch) override;
  bool OutputRoom() override;
  bool CharReady() override;
  uint8_t TakeChar() override;
  bool Carrier() override;
  void Drain() override;
  void Purge() override;
  void Close() override;

  // The interrupt handler: serves every pending condition of every open port, then one end of
  // interrupt.
  void Interrupt();

  // For tests: a port's state (1 to 4).
  const UartPort& Port(uint16_t comPort) const { return ports_[comPort - 1]; }

 private:
  uint8_t In(uint16_t comPort, uint16_t reg);
  void Out(uint16_t comPort, uint16_t reg, uint8_t value);
  // Reads and drops the status registers and the receive buffer, clearing pending conditions.
  void ClearPending(uint16_t comPort);
  void ClosePort(uint16_t comPort);
  void EmptyTransmitRing(uint16_t comPort);
  // With interrupts disabled: the modem-control lines raised (DTR, RTS and OUT2, which lets the
  // UART interrupt), pending conditions cleared and both rings emptied.
  void RaiseLinesAndEmpty(uint16_t comPort);
  // The transmit interrupt on while characters are queued, off when the ring is empty.
  void UpdateTransmitInterrupt(uint16_t comPort);
  // Waits in the machine's wait until done() holds, with interrupts enabled; false when the
  // port made no progress within the stall bound (the line counts as lost from then on).
  template <typename Done>
  [[nodiscard]] bool WaitUntil(Done done);
  bool Usable() const;

  platform::Cpu& cpu_;
  platform::IoBus& bus_;
  platform::Clock& clock_;
  Wait wait_;
  uint16_t current_ = 0;  // the port of the last open, 0 before any
  bool stalled_ = false;  // the port stopped taking characters: its line counts as lost
  std::array<UartPort, 4> ports_;
};

}  // namespace door::serial
