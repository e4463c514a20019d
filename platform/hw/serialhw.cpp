/*
 * Wires each UART's interrupt output through the 8259 to the CPU, and runs the pass that moves
 * bytes and then delivers interrupts.
 */
#include "platform/hw/serialhw.h"

#include "platform/hw/uart_regs.h"

namespace platform {

SerialHardware::SerialHardware(Clock& clock, Fossil::Wait wait)
    : fossil(cpu, bus, clock, std::move(wait)) {
  bus.Claim(Pic8259::kPort, 2, pic);
  for (size_t i = 0; i < uarts.size(); ++i) {
    const uart::ComPort& com = uart::kComPorts[i];
    bus.Claim(com.base, uart::Reg::kCount, uarts[i]);
    // The level passed is ignored: with COM1 low but COM3 still high, IRQ 4 must stay high.
    uarts[i].SetIrqOutput([this, irq = com.irq](bool) { UpdateIrqLine(irq); });
  }
  fossil.Install();
}

void SerialHardware::Attach(int com, Line* line) {
  if (com < 1 || com > static_cast<int>(uarts.size())) return;
  uarts[com - 1].SetLine(line);
  fossil.SetLine(com - 1, line != nullptr);
}

bool SerialHardware::Service() {
  bool happened = false;
  for (Uart8250& uart : uarts) happened |= uart.Service();
  fossil.Service();
  // Comes last, so that requests raised by the UART pass above are delivered in this same pass.
  happened |= cpu.DeliverInterrupts();
  return happened;
}

void SerialHardware::UpdateIrqLine(int irq) {
  bool level = false;
  for (size_t i = 0; i < uarts.size(); ++i) {
    if (uart::kComPorts[i].irq == irq && uarts[i].IrqOutput()) level = true;
  }
  pic.SetLine(irq, level);
}

}  // namespace platform
