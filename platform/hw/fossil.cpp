#include "platform/hw/fossil.h"

#include "platform/hw/uart_regs.h"

namespace platform {

using namespace uart;
using namespace fossil;

namespace {

// Speeds by bits 7-5 of AL in function 00h.
constexpr uint32_t kSpeeds[8] = {19200, 38400, 300, 600, 1200, 2400, 4800, 9600};

// The line control value for the format in bits 4-0 of AL: word length and stop bits are the
// LCR's own bits; parity 01 is odd, 11 even, 00 and 10 none.
uint8_t LineControl(uint8_t code) {
  uint8_t lcr = code & (Lcr::kWordLengthMask | Lcr::kTwoStopBits);
  switch ((code >> 3) & 0x03) {
    case 1:
      lcr |= Lcr::kParityEnable;
      break;
    case 3:
      lcr |= Lcr::kParityEnable | Lcr::kEvenParity;
      break;
  }
  return lcr;
}

}  // namespace

Fossil::Fossil(Cpu& cpu, IoBus& bus, Clock& clock, Wait wait)
    : cpu_(cpu), bus_(bus), clock_(clock), wait_(std::move(wait)) {}

void Fossil::Install() {
  cpu_.SetVector(kVector, [this](Registers& regs) { Call(regs); });
}

void Fossil::Call(Registers& regs) {
  int port = regs.dx < ports_.size() && ports_[regs.dx].line ? regs.dx : -1;
  uint8_t function = regs.Ah();
  if (port < 0) {
    if (function == kSetSpeed || function == kStatus) regs.ax = 0;
    if (function == kTransmitWithWait || function == kReceiveWithWait)
      regs.SetAh(Status::kTimedOut);
    return;
  }
  // As drivers of the time did, let hardware interrupts in while the driver works and waits.
  cpu_.EnableInterrupts();
  switch (function) {
    case kSetSpeed:
      SetSpeed(port, regs.Al());
      regs.ax = StatusWord(port);
      break;
    case kTransmitWithWait:
      Send(port, regs);
      break;
    case kReceiveWithWait:
      Receive(port, regs);
      break;
    case kStatus:
      Pump(port);
      regs.ax = StatusWord(port);
      break;
    case kInitialise:
      Initialise(port, regs);
      break;
    case kDeinitialise:
      // De-initialise: the driver holds nothing to let go of, and DTR stays as it is so that
      // the modem keeps the call; buffered output still drains.
      break;
    case kFlushOutput:
      Drain(port);
      break;
    case kPurgeOutput:
      // The driver's buffer, and what the line below the UART still holds.
      ports_[port].output.clear();
      Out(port, Reg::kFcr, Fcr::kClearTransmit);
      break;
  }
}

void Fossil::Service() {
  for (int port = 0; port < static_cast<int>(ports_.size()); ++port) {
    if (ports_[port].line && !ports_[port].output.empty()) Pump(port);
  }
}

uint8_t Fossil::In(int port, uint16_t reg) {
  return bus_.In8(kComPorts[port].base + reg);
}

void Fossil::Out(int port, uint16_t reg, uint8_t value) {
  bus_.Out8(kComPorts[port].base + reg, value);
}

uint16_t Fossil::StatusWord(int port) {
  const std::deque<uint8_t>& output = ports_[port].output;
  uint8_t lsr = In(port, Reg::kLsr);
  uint8_t msr = In(port, Reg::kMsr);
  uint8_t ah = lsr & (Status::kDataReady | Lsr::kErrors);
  if (output.size() < kOutputBuffer) ah |= Status::kOutputRoom;
  if (output.empty() && (lsr & Lsr::kTransmitterEmpty)) ah |= Status::kOutputEmpty;
  uint8_t al = (msr & 0xF0) | Status::kAlwaysSet;
  return static_cast<uint16_t>(ah << 8 | al);
}

bool Fossil::Carrier(int port) {
  return (In(port, Reg::kMsr) & Msr::kDcd) != 0;
}

void Fossil::Pump(int port) {
  std::deque<uint8_t>& output = ports_[port].output;
  while (!output.empty() && (In(port, Reg::kLsr) & Lsr::kThrEmpty)) {
    Out(port, Reg::kThr, output.front());
    output.pop_front();
  }
}

bool Fossil::Await(int port, const std::function<bool()>& done) {
  size_t mark = ports_[port].output.size();
  int64_t deadline = clock_.Milliseconds() + kGiveUpMs;
  for (;;) {
    if (done()) return true;
    if (!Carrier(port) || !wait_) return false;
    if (ports_[port].output.size() != mark) {
      mark = ports_[port].output.size();
      deadline = clock_.Milliseconds() + kGiveUpMs;
    }
    if (clock_.Milliseconds() >= deadline) return false;
    wait_(kWaitStepMs);
  }
}

void Fossil::SetSpeed(int port, uint8_t code) {
  uint16_t divisor = static_cast<uint16_t>(kBaseBitsPerSecond / kSpeeds[code >> 5]);
  uint8_t lcr = LineControl(code);
  Out(port, Reg::kLcr, lcr | Lcr::kDlab);
  Out(port, Reg::kDll, static_cast<uint8_t>(divisor));
  Out(port, Reg::kDlm, static_cast<uint8_t>(divisor >> 8));
  Out(port, Reg::kLcr, lcr);
}

// Raises DTR and RTS, keeps the UART's own interrupt off (the driver polls), and answers with
// the signature and the highest function served.
void Fossil::Initialise(int port, Registers& regs) {
  Out(port, Reg::kIer, 0);
  Out(port, Reg::kMcr, In(port, Reg::kMcr) | Mcr::kDtr | Mcr::kRts);
  regs.ax = kSignature;
  regs.bx = kMaxFunction;
}

void Fossil::Send(int port, Registers& regs) {
  std::deque<uint8_t>& output = ports_[port].output;
  Pump(port);
  bool room = Await(port, [&] { return output.size() < kOutputBuffer; });
  if (room) {
    output.push_back(regs.Al());
    Pump(port);
  }
  regs.ax = StatusWord(port);
  if (!room) regs.SetAh(regs.Ah() | Status::kTimedOut);
}

void Fossil::Receive(int port, Registers& regs) {
  bool ready = Await(port, [&] { return (In(port, Reg::kLsr) & Lsr::kDataReady) != 0; });
  regs.ax = ready ? In(port, Reg::kRbr) : static_cast<uint16_t>(Status::kTimedOut << 8);
}

// Done when the buffer and the UART's transmitter are empty, or when there is nobody left to
// send to; function 08h answers nothing either way.
void Fossil::Drain(int port) {
  const std::deque<uint8_t>& output = ports_[port].output;
  (void)Await(port, [&] {
    Pump(port);
    return output.empty() && (In(port, Reg::kLsr) & Lsr::kTransmitterEmpty);
  });
}

}  // namespace platform
