// The internal back-end: the 8250 driver and its interrupt handler.
#include "doorlayer/serial/uartdriver.h"

#include <algorithm>

#include "platform/hw/uart_regs.h"

namespace door::serial {

namespace {

namespace Reg = platform::uart::Reg;
namespace Ier = platform::uart::Ier;
namespace Iir = platform::uart::Iir;
namespace Fcr = platform::uart::Fcr;
namespace Lcr = platform::uart::Lcr;
namespace Mcr = platform::uart::Mcr;
namespace Msr = platform::uart::Msr;
using namespace link_status;

// The handler of a COM port's IRQ line goes on vector IRQ + 8.
constexpr uint16_t kPicCommand = 0x20;  // 8259: end of interrupt
constexpr uint16_t kPicMask = 0x21;     // 8259: interrupt mask register
constexpr uint8_t kEndOfInterrupt = 0x20;

// IER at open: received data, receiver line status and modem status; transmit stays off.
constexpr uint8_t kOpenIer = Ier::kReceivedData | Ier::kLineStatus | Ier::kModemStatus;
constexpr uint8_t kEightNoneOne = Lcr::kEightBits;
constexpr uint8_t kRunningMcr = Mcr::kDtr | Mcr::kRts | Mcr::kOut2;

// A wait for the port gives up when no character has left the transmit ring for this long (the
// port takes nothing: no UART there, or a line that stopped reading); the line then counts as
// lost, so the door ends as for a dropped carrier instead of hanging.
constexpr int64_t kStallMs = 30'000;
constexpr int kWaitPassMs = 1000;

bool ValidPort(uint16_t comPort) {
  return comPort >= 1 && comPort <= 4;
}

const platform::uart::ComPort& Entry(uint16_t comPort) {
  return platform::uart::kComPorts[comPort - 1];
}

uint8_t VectorOf(uint16_t comPort) {
  return static_cast<uint8_t>(Entry(comPort).irq + 8);
}

}  // namespace

UartDriver::UartDriver(platform::Cpu& cpu, platform::IoBus& bus, platform::Clock& clock, Wait wait)
    : cpu_(cpu), bus_(bus), clock_(clock), wait_(std::move(wait)) {}

uint8_t UartDriver::In(uint16_t comPort, uint16_t reg) {
  return bus_.In8(static_cast<uint16_t>(Entry(comPort).base + reg));
}

void UartDriver::Out(uint16_t comPort, uint16_t reg, uint8_t value) {
  bus_.Out8(static_cast<uint16_t>(Entry(comPort).base + reg), value);
}

void UartDriver::ClearPending(uint16_t comPort) {
  In(comPort, Reg::kMsr);
  In(comPort, Reg::kLsr);
  In(comPort, Reg::kRbr);
  In(comPort, Reg::kIir);
}

bool UartDriver::Usable() const {
  return ValidPort(current_) && ports_[current_ - 1].open;
}

bool UartDriver::Open(uint16_t comPort, RingSizes rings) {
  Close();
  current_ = comPort;
  stalled_ = false;
  if (!ValidPort(comPort)) return false;
  UartPort& port = ports_[comPort - 1];

  cpu_.DisableInterrupts();
  port.savedIer = In(comPort, Reg::kIer);
  Out(comPort, Reg::kIer, kOpenIer);
  ClearPending(comPort);
  port.savedVector = cpu_.GetVector(VectorOf(comPort));
  cpu_.SetVector(VectorOf(comPort), [this](platform::Registers&) { Interrupt(); });
  bus_.Out8(kPicMask, static_cast<uint8_t>(bus_.In8(kPicMask) & ~(1u << Entry(comPort).irq)));
  port.input.Allocate(rings.input);
  port.output.Allocate(rings.output);
  port.status = kStart;
  port.open = true;
  cpu_.EnableInterrupts();
  return true;
}

void UartDriver::SetSpeed(uint16_t bitsPerSecond) {
  if (!Usable()) return;
  const uint16_t p = current_;

  cpu_.DisableInterrupts();
  uint32_t speed = std::clamp<uint32_t>(bitsPerSecond, 50, platform::uart::kBaseBitsPerSecond);
  uint32_t divisor = (platform::uart::kBaseBitsPerSecond + speed / 2) / speed;
  In(p, Reg::kLsr);
  In(p, Reg::kRbr);
  Out(p, Reg::kLcr, kEightNoneOne);
  Out(p, Reg::kLcr, kEightNoneOne | Lcr::kDlab);
  Out(p, Reg::kDll, static_cast<uint8_t>(divisor & 0xFF));
  Out(p, Reg::kDlm, static_cast<uint8_t>(divisor >> 8));
  Out(p, Reg::kLcr, kEightNoneOne);
  RaiseLinesAndEmpty(p);
  cpu_.EnableInterrupts();
}

void UartDriver::TakeOver() {
  if (!Usable()) return;
  cpu_.DisableInterrupts();
  RaiseLinesAndEmpty(current_);
  cpu_.EnableInterrupts();
}

void UartDriver::RaiseLinesAndEmpty(uint16_t p) {
  UartPort& port = ports_[p - 1];
  ClearPending(p);
  Out(p, Reg::kMcr, kRunningMcr);
  // Both rings emptied: the receive ring here, the transmit ring as a purge does.
  port.input.Clear();
  port.status = static_cast<uint8_t>((port.status & ~kInputFull) | kInputEmpty);
  ClearPending(p);
  EmptyTransmitRing(p);
}

template <typename Done>
bool UartDriver::WaitUntil(Done done) {
  const UartPort& port = ports_[current_ - 1];
  uint16_t lastRead = port.output.readIndex;
  int64_t lastProgress = clock_.Milliseconds();
  while (!done()) {
    if (stalled_) return false;
    int64_t now = clock_.Milliseconds();
    if (port.output.readIndex != lastRead) {
      lastRead = port.output.readIndex;
      lastProgress = now;
    } else if (now - lastProgress >= kStallMs) {
      stalled_ = true;
      return false;
    }
    wait_(kWaitPassMs);
  }
  return true;
}

void UartDriver::Send(uint8_t ch) {
  if (!Usable() || stalled_) return;
  const uint16_t p = current_;
  UartPort& port = ports_[p - 1];
  if (!WaitUntil([&port] { return (port.status & kOutputFull) == 0; })) return;

  cpu_.DisableInterrupts();
  if (port.output.Store(ch)) port.status |= kOutputFull;
  port.status = static_cast<uint8_t>(port.status & ~kOutputEmpty);
  Out(p, Reg::kIer, static_cast<uint8_t>(In(p, Reg::kIer) | Ier::kThrEmpty));
  cpu_.EnableInterrupts();
}

// A port that is not open, or a stalled one, discards what it is given: it never waits.
bool UartDriver::OutputRoom() {
  return !Usable() || stalled_ || (ports_[current_ - 1].status & kOutputFull) == 0;
}

bool UartDriver::CharReady() {
  return Usable() && (ports_[current_ - 1].status & kInputEmpty) == 0;
}

uint8_t UartDriver::TakeChar() {
  if (!Usable()) return 0;
  UartPort& port = ports_[current_ - 1];
  cpu_.DisableInterrupts();
  uint8_t ch = 0;
  if ((port.status & kInputEmpty) == 0) {
    bool nowEmpty = false;
    ch = port.input.Take(nowEmpty);
    port.status = static_cast<uint8_t>(port.status & ~kInputFull);
    if (nowEmpty) port.status |= kInputEmpty;
  }
  cpu_.EnableInterrupts();
  return ch;
}

// Read straight from the UART: the port need not be open.
bool UartDriver::Carrier() {
  if (!ValidPort(current_) || stalled_) return false;
  return (In(current_, Reg::kMsr) & Msr::kDcd) != 0;
}

void UartDriver::Drain() {
  if (!Usable()) return;
  const uint16_t p = current_;
  const UartPort& port = ports_[p - 1];
  // A drain that gives up has marked the line lost; there is nothing more to tell.
  (void)WaitUntil([&] {
    return (port.status & kOutputEmpty) != 0 && (In(p, Reg::kIer) & Ier::kThrEmpty) == 0;
  });
}

void UartDriver::EmptyTransmitRing(uint16_t comPort) {
  UartPort& port = ports_[comPort - 1];
  port.output.Clear();
  port.status = static_cast<uint8_t>((port.status & ~kOutputFull) | kOutputEmpty);
  In(comPort, Reg::kIir);
  In(comPort, Reg::kMsr);
  In(comPort, Reg::kLsr);
}

// The ring, and what the line below the UART still holds: FCR's clear-transmit bit, which an
// 8250 ignores (the FIFOs stay off).
void UartDriver::Purge() {
  if (!Usable()) return;
  cpu_.DisableInterrupts();
  EmptyTransmitRing(current_);
  Out(current_, Reg::kFcr, Fcr::kClearTransmit);
  cpu_.EnableInterrupts();
}

void UartDriver::ClosePort(uint16_t comPort) {
  UartPort& port = ports_[comPort - 1];
  cpu_.DisableInterrupts();
  Out(comPort, Reg::kIer, port.savedIer);
  port.open = false;
  bus_.Out8(kPicMask, static_cast<uint8_t>(bus_.In8(kPicMask) | (1u << Entry(comPort).irq)));
  cpu_.SetVector(VectorOf(comPort), std::move(port.savedVector));
  port.savedVector = nullptr;
  ClearPending(comPort);
  port.input.Release();
  port.output.Release();
  cpu_.EnableInterrupts();
}

// The MCR is left alone: DTR and RTS stay raised, so the modem keeps the call.
void UartDriver::Close() {
  for (uint16_t p = 1; p <= 4; ++p)
    if (ports_[p - 1].open) ClosePort(p);
}

void UartDriver::UpdateTransmitInterrupt(uint16_t comPort) {
  uint8_t ier = In(comPort, Reg::kIer);
  if ((ports_[comPort - 1].status & kOutputEmpty) == 0) {
    ier |= Ier::kThrEmpty;
  } else {
    ier = static_cast<uint8_t>(ier & ~Ier::kThrEmpty);
  }
  Out(comPort, Reg::kIer, ier);
}

// Runs with interrupts disabled. After each served condition the scan starts again at COM1;
// a whole scan with nothing pending ends the interrupt.
void UartDriver::Interrupt() {
  for (;;) {
    bool served = false;
    for (uint16_t p = 1; p <= 4 && !served; ++p) {
      UartPort& port = ports_[p - 1];
      if (!port.open) continue;
      uint8_t iir = In(p, Reg::kIir);
      if (iir & Iir::kNonePending) continue;
      served = true;
      switch (iir) {
        case Iir::kReceivedData: {
          uint8_t ch = In(p, Reg::kRbr);
          if ((port.status & kInputFull) == 0) {  // a full ring drops the character
            port.status = static_cast<uint8_t>(port.status & ~kInputEmpty);
            if (port.input.Store(ch)) port.status |= kInputFull;
          }
          // Writing IER with the transmit bit off and on again makes an 8250 raise a
          // transmit-empty condition that is still pending once more.
          uint8_t ier = In(p, Reg::kIer);
          Out(p, Reg::kIer, static_cast<uint8_t>(ier & ~Ier::kThrEmpty));
          Out(p, Reg::kIer, ier);
          break;
        }
        case Iir::kThrEmpty:
          if ((port.status & kOutputEmpty) == 0) {
            bool nowEmpty = false;
            Out(p, Reg::kThr, port.output.Take(nowEmpty));
            if (nowEmpty) port.status |= kOutputEmpty;
          }
          port.status = static_cast<uint8_t>(port.status & ~kOutputFull);
          In(p, Reg::kMsr);
          UpdateTransmitInterrupt(p);
          break;
        case Iir::kLineStatus: {
          In(p, Reg::kLsr);  // line errors are cleared and not recorded
          uint8_t ier = In(p, Reg::kIer);
          Out(p, Reg::kIer, static_cast<uint8_t>(ier & ~Ier::kThrEmpty));
          Out(p, Reg::kIer, ier);
          break;
        }
        case Iir::kModemStatus:
          In(p, Reg::kMsr);
          UpdateTransmitInterrupt(p);
          break;
        default:
          served = false;  // no condition of the 8250's: nothing to serve
          break;
      }
    }
    if (!served) break;
  }
  bus_.Out8(kPicCommand, kEndOfInterrupt);
}

}  // namespace door::serial
