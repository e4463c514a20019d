// The operating system's serial-device primitives, which a caller's line on a serial port or a
// terminal device is built on: opening one, and its modem's carrier.
#pragma once
#include <optional>
#include <string>

#include "platform/result.h"

namespace platform::sys {

// Opens the serial device at path for a caller's line, without waiting for its carrier, without
// making it the controlling terminal and for no program the door starts: on Windows a COM port
// ("COM1", or a device path such as "\\.\COM10"), for overlapped I/O; elsewhere a terminal
// device. Its descriptor (the handle's number), or why not in the system's words.
Result<int, std::string> OpenSerialDevice(const std::string& path);
// The modem's carrier (DCD) on the device; nothing where it has no modem lines (a
// pseudo-terminal).
std::optional<bool> CarrierDetect(int fd);
// True where a serial port's driver may tell of neither bytes nor carrier (Wine's, on a
// pseudo-terminal), so that its line is looked at now and then even without modem lines.
bool SerialPortMayStaySilent();

}  // namespace platform::sys
