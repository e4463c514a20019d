// Registers of an 8250-family UART: offsets from the port's base address and the bits of each
// register, shared by the UART model and the drivers that program it.
#pragma once
#include <cstdint>

namespace platform::uart {

// Register offsets. +0 and +1 reach the divisor latch while Lcr::kDlab is set.
namespace Reg {
constexpr uint16_t kRbr = 0;      // receive buffer (read)
constexpr uint16_t kThr = 0;      // transmit holding (write)
constexpr uint16_t kDll = 0;      // divisor latch, low byte
constexpr uint16_t kIer = 1;      // interrupt enable
constexpr uint16_t kDlm = 1;      // divisor latch, high byte
constexpr uint16_t kIir = 2;      // interrupt identification (read)
constexpr uint16_t kFcr = 2;      // FIFO control (write; the 16550's, which an 8250 ignores)
constexpr uint16_t kLcr = 3;      // line control
constexpr uint16_t kMcr = 4;      // modem control
constexpr uint16_t kLsr = 5;      // line status
constexpr uint16_t kMsr = 6;      // modem status
constexpr uint16_t kScratch = 7;  // scratch
constexpr uint16_t kCount = 8;    // ports a UART occupies
}  // namespace Reg

// Interrupt enable register; the top four bits are always 0.
namespace Ier {
constexpr uint8_t kReceivedData = 0x01;
constexpr uint8_t kThrEmpty = 0x02;
constexpr uint8_t kLineStatus = 0x04;
constexpr uint8_t kModemStatus = 0x08;
constexpr uint8_t kMask = 0x0F;
}  // namespace Ier

// Interrupt identification values, highest priority first. Bit 0 set means nothing pending.
namespace Iir {
constexpr uint8_t kLineStatus = 0x06;
constexpr uint8_t kReceivedData = 0x04;
constexpr uint8_t kThrEmpty = 0x02;
constexpr uint8_t kModemStatus = 0x00;
constexpr uint8_t kNonePending = 0x01;
}  // namespace Iir

// FIFO control register. The FIFOs are never enabled (bit 0 stays clear); a driver's purge
// writes the clear-transmit bit alone, which on the UART model drops what the line has not
// written yet, the host's part of the line, as a 16550 clears its transmit FIFO.
namespace Fcr {
constexpr uint8_t kClearTransmit = 0x04;
}  // namespace Fcr

// Line control register.
namespace Lcr {
constexpr uint8_t kWordLengthMask = 0x03;  // 00 5 bits .. 11 8 bits
constexpr uint8_t kEightBits = 0x03;
constexpr uint8_t kTwoStopBits = 0x04;
constexpr uint8_t kParityEnable = 0x08;
constexpr uint8_t kEvenParity = 0x10;
constexpr uint8_t kStickParity = 0x20;
constexpr uint8_t kBreak = 0x40;
constexpr uint8_t kDlab = 0x80;  // divisor latch access
}  // namespace Lcr

// Modem control register; the top three bits are always 0.
namespace Mcr {
constexpr uint8_t kDtr = 0x01;
constexpr uint8_t kRts = 0x02;
constexpr uint8_t kOut1 = 0x04;
constexpr uint8_t kOut2 = 0x08;  // on a PC: connects the UART's interrupt to the bus
constexpr uint8_t kLoop = 0x10;
constexpr uint8_t kMask = 0x1F;
}  // namespace Mcr

// Line status register.
namespace Lsr {
constexpr uint8_t kDataReady = 0x01;
constexpr uint8_t kOverrun = 0x02;
constexpr uint8_t kParityError = 0x04;
constexpr uint8_t kFramingError = 0x08;
constexpr uint8_t kBreak = 0x10;
constexpr uint8_t kThrEmpty = 0x20;
constexpr uint8_t kTransmitterEmpty = 0x40;
constexpr uint8_t kErrors = kOverrun | kParityError | kFramingError | kBreak;
}  // namespace Lsr

// Modem status register: line states in the top four bits, their change bits below.
namespace Msr {
constexpr uint8_t kDeltaCts = 0x01;
constexpr uint8_t kDeltaDsr = 0x02;
constexpr uint8_t kTrailingRing = 0x04;
constexpr uint8_t kDeltaDcd = 0x08;
constexpr uint8_t kCts = 0x10;
constexpr uint8_t kDsr = 0x20;
constexpr uint8_t kRing = 0x40;
constexpr uint8_t kDcd = 0x80;  // data carrier detect
constexpr uint8_t kDeltas = 0x0F;
}  // namespace Msr

// The UART's clock gives this many bits per second at divisor 1.
constexpr uint32_t kBaseBitsPerSecond = 115200;

// Where a PC's COM ports are: COM1 to COM4 in order.
struct ComPort {
  uint16_t base;  // I/O address of register +0
  int irq;        // 8259 input of its interrupt line
};
constexpr ComPort kComPorts[4] = {{0x3F8, 4}, {0x2F8, 3}, {0x3E8, 4}, {0x2E8, 3}};

}  // namespace platform::uart
