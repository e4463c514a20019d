// A COM port's line on a terminal device: a serial port with a modem on it, or a
// pseudo-terminal (the caller's session on standard input and output). The terminal is in raw
// mode while the line exists and gets its mode back as it was found when the line ends or the
// program ends any other way. The port's speed (the UART's divisor, the FOSSIL's speed call)
// becomes the device's line speed. The carrier is the modem's DCD where the device has modem
// lines; a pseudo-terminal has none, and keeps its carrier until it hangs up (end of file or
// EIO). A carrier that dropped stays lost.
#pragma once
#include <cstdint>
#include <string>

#include "platform/line/fdline.h"
#include "platform/result.h"

namespace platform {

// The open device (on Windows, the handle's number), or why there is none in the system's words.
using DeviceResult = Result<int, std::string>;

// Opens the serial device at path for a TtyLine: on Windows a COM port ("COM1", or a device
// path such as "\\.\COM10"), for overlapped I/O; elsewhere a terminal device, without
// waiting for its carrier and without making it the controlling terminal. The programs that
// the door starts do not inherit it.
[[nodiscard]] DeviceResult OpenSerialDevice(const std::string& path);

class TtyLine : public FdLine {
 public:
  // Reads from in and writes to out (usually the same terminal); with owned, both are closed
  // when the line ends.
  TtyLine(int in, int out, bool owned);

  bool Carrier() override;
  void SetSpeed(uint32_t bitsPerSecond) override;
  // A modem's DCD wakes no wait (a line that ignores it, CLOCAL, gets no hang-up from it): the
  // wait ends once a second so that the carrier is looked at.
  WaitInterest Interest() const override;
  static constexpr int kCarrierLookMs = 1000;

 private:
  bool modemLines_ = false;  // the device answers for its modem status lines
};

}  // namespace platform
