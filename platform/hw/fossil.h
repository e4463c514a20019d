// A FOSSIL driver behind interrupt 14h, as a BBS machine loads one before the door runs. It
// serves COM1 to COM4 (DX = 0 to 3) where a line is attached, and drives their UARTs
// through the I/O bus by polling, without their interrupts.
//
// The functions and status bits are in fossil_abi.h. The purge drops the driver's own output
// and what the line below the UART holds. Status AL is the modem status with bit 3 set.
//
// Output goes through a small buffer of the driver's own, which every call and every pass of
// the machine's wait move on into the UART; input is the UART's receive buffer, behind which
// the line keeps what has not been taken. The with-wait functions never spin: they wait
// through the machine's one wait, stop when the carrier is gone, and give up after kGiveUpMs
// without progress, with AH bit 7 set (timed out).
//
// A port the driver does not serve: 04h leaves AX as it was (no signature), 00h and 03h answer
// status 0, 01h and 02h answer AH = 80h (timed out), the rest do nothing.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>

#include "platform/face/clock.h"
#include "platform/hw/cpu.h"
#include "platform/hw/fossil_abi.h"
#include "platform/hw/iobus.h"

namespace platform {

class Fossil {
 public:
  static constexpr int64_t kGiveUpMs = 30000;  // a with-wait call without progress this long
  static constexpr int kWaitStepMs = 100;      // longest single wait of the machine
  static constexpr size_t kOutputBuffer = 64;  // bytes of output per port

  // The machine's wait: flushes output and blocks until input arrives or timeoutMs has passed,
  // servicing the hardware on the way.
  using Wait = std::function<void(int timeoutMs)>;

  Fossil(Cpu& cpu, IoBus& bus, Clock& clock, Wait wait);

  // Whether COM port (0 = COM1) has a line; only those ports are served.
  void SetLine(int port, bool present) { ports_[port].line = present; }
  // Puts the driver at vector 14h.
  void Install();
  // The interrupt 14h entry: function in AH, port in DX.
  void Call(Registers& regs);
  // Moves buffered output into the UARTs; called at every pass of the machine's wait.
  void Service();

 private:
  struct Port {
    bool line = false;
    std::deque<uint8_t> output;
  };

  uint8_t In(int port, uint16_t reg);
  void Out(int port, uint16_t reg, uint8_t value);
  // The status word of 00h to 03h.
  uint16_t StatusWord(int port);
  bool Carrier(int port);
  // Writes buffered bytes to the UART while its THR is empty.
  void Pump(int port);
  // Waits until done() holds: false when the carrier is gone or kGiveUpMs pass with neither
  // done() nor a change in the port's buffered output.
  [[nodiscard]] bool Await(int port, const std::function<bool()>& done);

  void SetSpeed(int port, uint8_t code);
  void Initialise(int port, Registers& regs);
  void Send(int port, Registers& regs);
  void Receive(int port, Registers& regs);
  void Drain(int port);

  Cpu& cpu_;
  IoBus& bus_;
  Clock& clock_;
  Wait wait_;
  std::array<Port, 4> ports_;
};

}  // namespace platform
