// The hw wing: the PC's devices as pure models, touching no operating system: the I/O bus, the
// CPU (interrupt flag, vectors, software interrupts), the 8259, the 8250 with its register
// header uart_regs.h, the FOSSIL driver with the interface fossil_abi.h that the door's calls
// share, and this header, which wires them into one set. It uses only the face's line and clock
// interfaces (line.h, clock.h).
//
// The PC's serial hardware as one set: the I/O bus, the CPU, the 8259, the four UARTs of COM1
// to COM4 at the addresses and IRQs of uart_regs.h's port map with their interrupt lines wired
// to the 8259, and the FOSSIL driver at interrupt 14h. Two UARTs share each IRQ line: the line
// is high while either drives it.
#pragma once
#include <array>

#include "platform/face/clock.h"
#include "platform/hw/cpu.h"
#include "platform/hw/fossil.h"
#include "platform/hw/iobus.h"
#include "platform/hw/pic8259.h"
#include "platform/hw/uart8250.h"
#include "platform/face/line.h"

namespace platform {

class SerialHardware {
 public:
  // The FOSSIL's with-wait functions wait through wait and time themselves on clock.
  SerialHardware(Clock& clock, Fossil::Wait wait);
  // The devices refer to each other, so the set stays where it was made.
  SerialHardware(const SerialHardware&) = delete;
  SerialHardware& operator=(const SerialHardware&) = delete;

  IoBus bus;
  Pic8259 pic;
  Cpu cpu{&pic};
  std::array<Uart8250, 4> uarts;  // COM1 to COM4
  Fossil fossil;

  // Puts a line (null for none) on COM port com, 1 to 4; other numbers change nothing.
  void Attach(int com, Line* line);
  // One pass of the machine's wait: every UART, the FOSSIL's buffered output, then every
  // interrupt that is due; true when a byte came in from a line or an interrupt handler ran.
  bool Service();

 private:
  // Drives the 8259 input irq from the UARTs wired to it.
  void UpdateIrqLine(int irq);
};

}  // namespace platform
