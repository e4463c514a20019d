// The FOSSIL back-end: a handful of interrupt 14h calls.
#include "doorlayer/serial/fossildriver.h"

#include "platform/hw/fossil_abi.h"

namespace door::serial {

using namespace platform::fossil;

namespace {

// Speed codes in AL's top bits; the low bits 03h give 8 data bits, no parity, 1 stop bit.
// Every speed not in the table (600, 38400 and above among them) gets the code of 19200.
struct SpeedEntry {
  uint16_t speed;
  uint8_t code;
};
constexpr SpeedEntry kSpeeds[] = {
    {300, 0x43}, {1200, 0x83}, {2400, 0xA3}, {4800, 0xC3}, {9600, 0xE3}, {19200, 0x03},
};
constexpr uint8_t kOtherSpeed = 0x03;

}  // namespace

FossilDriver::FossilDriver(platform::Cpu& cpu) : cpu_(cpu) {}

uint8_t FossilDriver::SpeedCode(uint16_t bitsPerSecond) {
  for (const SpeedEntry& e : kSpeeds)
    if (e.speed == bitsPerSecond) return e.code;
  return kOtherSpeed;
}

FossilDriver::Result FossilDriver::Call(uint8_t function, uint8_t al, uint16_t bx) {
  platform::Registers r;
  r.ax = static_cast<uint16_t>(function << 8 | al);
  r.bx = bx;
  r.dx = fossilPort_;
  cpu_.Int(kVector, r);
  return Result{static_cast<uint8_t>(r.ax >> 8), static_cast<uint8_t>(r.ax & 0xFF), r.ax};
}

// The port is the COM number less one in 16 bits, so port 0 (a drop file that names none)
// addresses FOSSIL port FFFFh, which no driver has: the initialise fails and the door is told.
bool FossilDriver::Open(uint16_t comPort, RingSizes) {
  Call(kDeinitialise);
  fossilPort_ = static_cast<uint16_t>(comPort - 1);
  stalled_ = false;
  return Call(kInitialise, 0, 0).ax == kSignature;
}

void FossilDriver::SetSpeed(uint16_t bitsPerSecond) {
  Call(kSetSpeed, SpeedCode(bitsPerSecond));
}

// A transmit that the driver gave up on (the line took nothing for its whole time-out) makes the
// line count as lost, so that the door does not wait that long again for every character.
void FossilDriver::Send(uint8_t ch) {
  if (stalled_) return;
  if (Call(kTransmitWithWait, ch).ah & Status::kTimedOut) stalled_ = true;
}

// The status call's output-room bit; a driver that timed out takes (and drops) everything.
bool FossilDriver::OutputRoom() {
  return stalled_ || (Call(kStatus).ah & Status::kOutputRoom) != 0;
}

bool FossilDriver::CharReady() {
  return (Call(kStatus).ah & Status::kDataReady) != 0;
}

uint8_t FossilDriver::TakeChar() {
  if (!CharReady()) return 0;
  return Call(kReceiveWithWait).al;
}

bool FossilDriver::Carrier() {
  return !stalled_ && (Call(kStatus).al & Status::kCarrier) != 0;
}

void FossilDriver::Drain() {
  Call(kFlushOutput);
}

void FossilDriver::Purge() {
  Call(kPurgeOutput);
}

void FossilDriver::Close() {
  Call(kDeinitialise);
}

}  // namespace door::serial
