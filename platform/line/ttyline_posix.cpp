/*
 * Runs a serial device or pseudo-terminal as a line on POSIX through termios and ioctl.
 * OpenSerialDevice yields a descriptor for a TtyLine, whose constructor switches the held
 * terminals to raw mode and probes once for modem lines. That probe's result, modemLines_, then
 * steers both Carrier, which polls the modem status, and Interest, which keeps the waits short
 * enough for that poll to happen.
 */
#include "platform/line/ttyline.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/posix/heldfd.h"

namespace platform {

namespace {

// The host's line speeds, slowest first.
constexpr struct {
  uint32_t bitsPerSecond;
  speed_t speed;
} kSpeeds[] = {
    {50, B50},       {75, B75},         {110, B110},       {134, B134},     {150, B150},
    {200, B200},     {300, B300},       {600, B600},       {1200, B1200},   {1800, B1800},
    {2400, B2400},   {4800, B4800},     {9600, B9600},     {19200, B19200}, {38400, B38400},
    {57600, B57600}, {115200, B115200}, {230400, B230400},
};

// The fastest line speed that is not above bitsPerSecond (the slowest for less than that).
speed_t LineSpeed(uint32_t bitsPerSecond) {
  speed_t chosen = kSpeeds[0].speed;
  for (const auto& s : kSpeeds) {
    // The last match wins, so the table must stay in ascending order: 56000 passes 38400 but not
    // 57600 and gives B38400, and 0 matches nothing and keeps B50.
    if (s.bitsPerSecond <= bitsPerSecond) chosen = s.speed;
  }
  return chosen;
}

}  // namespace

TtyLine::TtyLine(int in, int out, bool owned) : FdLine(in, out, owned) {
  if (Lost()) return;
  for (HeldFd* held : Held()) {
    if (held->IsTerminal()) held->ChangeMode(RawLineMode(held->Found()));
  }
  int status = 0;
  modemLines_ = ioctl(in, TIOCMGET, &status) == 0;
}

bool TtyLine::Carrier() {
  if (Lost()) return false;
  if (!modemLines_) return true;
  int status = 0;
  // A failed ioctl leaves the carrier as it was; only a successful answer without the carrier bit
  // loses the line.
  if (ioctl(InFd(), TIOCMGET, &status) == 0 && (status & TIOCM_CAR) == 0) Lose();
  return !Lost();
}

Line::WaitInterest TtyLine::Interest() const {
  WaitInterest want = FdLine::Interest();
  // A negative wakeInMs counts as no wake-up asked for: -1 and 5000 both become 1000, while 200
  // stays.
  if (modemLines_ && !Lost() && (want.wakeInMs < 0 || want.wakeInMs > kCarrierLookMs))
    want.wakeInMs = kCarrierLookMs;
  return want;
}

DeviceResult OpenSerialDevice(const std::string& path) {
  DeviceResult result;
  // Not blocking on the open either: a modem line without carrier would hold it.
  int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    result.error = std::strerror(errno);
  } else if (!isatty(fd)) {
    close(fd);
    result.error = "not a terminal device";
  } else {
    result.fd = fd;
  }
  return result;
}

void TtyLine::SetSpeed(uint32_t bitsPerSecond) {
  for (HeldFd* held : Held()) held->SetSpeed(LineSpeed(bitsPerSecond));
}

}  // namespace platform
