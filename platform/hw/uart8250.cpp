#include "platform/hw/uart8250.h"

namespace platform {

using namespace uart;

uint8_t Uart8250::Read(uint16_t offset) {
  bool dlab = (lcr_ & Lcr::kDlab) != 0;
  uint8_t value = 0xFF;
  switch (offset) {
    case Reg::kRbr:
      value = dlab ? dll_ : ReadRbr();
      break;
    case Reg::kIer:
      value = dlab ? dlm_ : ier_;
      break;
    case Reg::kIir:
      value = iir_;
      // Reading the identification while it names THR empty is what acknowledges that cause.
      if (iir_ == Iir::kThrEmpty) thrInterrupt_ = false;
      break;
    case Reg::kLcr:
      value = lcr_;
      break;
    case Reg::kMcr:
      value = mcr_;
      break;
    case Reg::kLsr:
      value = lsr_;
      lsr_ &= ~Lsr::kErrors;
      break;
    case Reg::kMsr:
      FollowCarrier();
      value = msr_;
      msr_ &= ~Msr::kDeltas;
      break;
    case Reg::kScratch:
      value = scratch_;
      break;
  }
  Update();
  return value;
}

void Uart8250::Write(uint16_t offset, uint8_t value) {
  bool dlab = (lcr_ & Lcr::kDlab) != 0;
  switch (offset) {
    case Reg::kThr:
      if (dlab) {
        WriteDivisor(offset, value);
      } else {
        WriteThr(value);
      }
      break;
    case Reg::kIer:
      if (dlab) {
        WriteDivisor(offset, value);
      } else {
        WriteIer(value);
      }
      break;
    case Reg::kLcr:
      lcr_ = value;
      break;
    case Reg::kMcr:
      mcr_ = value & Mcr::kMask;
      break;
    case Reg::kFcr:
      if ((value & Fcr::kClearTransmit) && line_) line_->PurgeOutput();
      break;
    case Reg::kScratch:
      scratch_ = value;
      break;
    default:  // LSR and MSR take no writes here
      break;
  }
  Update();
}

void Uart8250::SetLine(Line* line) {
  line_ = line;
  FollowCarrier();
  Update();
}

bool Uart8250::Service() {
  pulled_ = 0;
  uint8_t dcd = msr_ & Msr::kDcd;
  MoveThr();
  Refill();
  FollowCarrier();  // after the line was written and read, which is where a line is found gone
  Update();
  return pulled_ > 0 || (msr_ & Msr::kDcd) != dcd;
}

void Uart8250::Arrive(uint8_t byte) {
  if (lsr_ & Lsr::kDataReady) lsr_ |= Lsr::kOverrun;
  rbr_ = byte;
  lsr_ |= Lsr::kDataReady;
  Update();
}

// Priority: line status, received data, THR empty, modem status; each only while enabled.
void Uart8250::Update() {
  uint8_t iir = Iir::kNonePending;
  if ((ier_ & Ier::kLineStatus) && (lsr_ & Lsr::kErrors)) {
    iir = Iir::kLineStatus;
  } else if ((ier_ & Ier::kReceivedData) && (lsr_ & Lsr::kDataReady)) {
    iir = Iir::kReceivedData;
  } else if ((ier_ & Ier::kThrEmpty) && thrInterrupt_) {
    iir = Iir::kThrEmpty;
  } else if ((ier_ & Ier::kModemStatus) && (msr_ & Msr::kDeltas)) {
    iir = Iir::kModemStatus;
  }
  iir_ = iir;
  bool irq = iir != Iir::kNonePending && (mcr_ & Mcr::kOut2);
  if (irq != irq_) {
    irq_ = irq;
    if (irqOutput_) irqOutput_(irq);
  }
}

// The last byte stays readable; only data ready is cleared, then the next byte is fetched.
uint8_t Uart8250::ReadRbr() {
  uint8_t value = rbr_;
  lsr_ &= ~Lsr::kDataReady;
  Refill();
  return value;
}

void Uart8250::WriteThr(uint8_t value) {
  thr_ = value;
  lsr_ &= ~(Lsr::kThrEmpty | Lsr::kTransmitterEmpty);
  thrInterrupt_ = false;
  MoveThr();
}

// As the data sheet has it, every IER write with bit 1 set while THR is empty raises the THR
// empty interrupt again, even when bit 1 was set before: drivers rely on that to re-trigger it.
void Uart8250::WriteIer(uint8_t value) {
  ier_ = value & Ier::kMask;
  thrInterrupt_ = (ier_ & Ier::kThrEmpty) && (lsr_ & Lsr::kThrEmpty);
}

// The line learns the line speed from every write of the latch; divisor 0 counts as 65536.
void Uart8250::WriteDivisor(uint16_t offset, uint8_t value) {
  (offset == Reg::kDll ? dll_ : dlm_) = value;
  uint32_t divisor = static_cast<uint32_t>(dlm_ << 8 | dll_);
  if (divisor == 0) divisor = 0x10000;
  if (line_) line_->SetSpeed(kBaseBitsPerSecond / divisor);
}

void Uart8250::Refill() {
  if ((lsr_ & Lsr::kDataReady) || !line_ || pulled_ >= kReceiveBurst) return;
  if (!line_->ByteReady()) return;
  rbr_ = line_->TakeByte();
  lsr_ |= Lsr::kDataReady;
  ++pulled_;
}

void Uart8250::MoveThr() {
  if (lsr_ & Lsr::kThrEmpty) return;
  if (line_) {
    if (!line_->OutputRoom()) return;
    line_->PutOutput(thr_);
  }
  lsr_ |= Lsr::kThrEmpty | Lsr::kTransmitterEmpty;
  thrInterrupt_ = true;
}

void Uart8250::FollowCarrier() {
  bool dcd = line_ && line_->Carrier();
  if (dcd != ((msr_ & Msr::kDcd) != 0)) msr_ = (msr_ ^ Msr::kDcd) | Msr::kDeltaDcd;
}

}  // namespace platform
