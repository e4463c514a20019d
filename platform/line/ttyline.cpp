// A COM port's line on a serial device, over the handle line and the system's serial
// primitives: raw mode, the line speed, and the carrier from the modem's DCD.
#include "platform/line/ttyline.h"

#include "platform/face/sysserial.h"

namespace platform {

namespace {

// The line speeds of a serial port, slowest first, as on every host.
constexpr uint32_t kSpeeds[] = {50,   75,   110,  134,   150,   200,   300,    600,    1200,
                                1800, 2400, 4800, 9600,  19200, 38400, 57600, 115200, 230400};

// The fastest line speed that is not above bitsPerSecond (the slowest for less than that).
uint32_t LineSpeed(uint32_t bitsPerSecond) {
  uint32_t chosen = kSpeeds[0];
  for (uint32_t s : kSpeeds) {
    if (s <= bitsPerSecond) chosen = s;
  }
  return chosen;
}

}  // namespace

TtyLine::TtyLine(int in, int out, bool owned) : FdLine(in, out, owned) {
  if (Lost()) return;
  MakeTerminalsRaw();
  modemLines_ = sys::CarrierDetect(in).has_value();
}

bool TtyLine::Carrier() {
  if (Lost()) return false;
  if (!modemLines_) return true;
  std::optional<bool> carrier = sys::CarrierDetect(InFd());
  if (carrier && !*carrier) Lose();
  return !Lost();
}

// A modem's DCD wakes no wait, nor does a port whose driver tells of nothing: such a line is
// looked at once a second.
Line::WaitInterest TtyLine::Interest() const {
  WaitInterest want = FdLine::Interest();
  const bool look = modemLines_ || sys::SerialPortMayStaySilent();
  if (look && !Lost() && (want.wakeInMs < 0 || want.wakeInMs > kCarrierLookMs))
    want.wakeInMs = kCarrierLookMs;
  return want;
}

DeviceResult OpenSerialDevice(const std::string& path) {
  return sys::OpenSerialDevice(path);
}

void TtyLine::SetSpeed(uint32_t bitsPerSecond) {
  SetDeviceSpeed(LineSpeed(bitsPerSecond));
}

}  // namespace platform
