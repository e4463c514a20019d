// COM ports as callers' serial lines on Windows.
#include <windows.h>

#include "platform/face/sysserial.h"
#include "platform/win32/winsock.h"
#include "platform/win32/winsys.h"

namespace platform::sys {

Result<int, std::string> OpenSerialDevice(const std::string& path) {
  // COM1 to COM9 open by their names; a longer one, and any other device, by its device path.
  std::wstring name = win32::Widen(path);
  if (name.rfind(L"\\\\", 0) != 0) name = L"\\\\.\\" + name;
  // Not inheritable (no security attributes): the shell the door starts gets no port.
  HANDLE port = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                            FILE_FLAG_OVERLAPPED, nullptr);
  if (port == INVALID_HANDLE_VALUE) {
    DWORD failure = GetLastError();
    // A port is opened by one program at a time: another one's holds it.
    return Fail(failure == ERROR_ACCESS_DENIED ? std::string("in use by another program")
                                               : win32::ErrnoText(win32::ErrnoOf(failure)));
  }
  DCB state{};
  state.DCBlength = sizeof state;
  if (!GetCommState(port, &state)) {
    CloseHandle(port);
    return Fail(std::string("not a serial port"));
  }
  return NumberOf(port);
}

std::optional<bool> CarrierDetect(int fd) {
  DWORD status = 0;
  if (!GetCommModemStatus(HandleOf(fd), &status)) return std::nullopt;
  return (status & MS_RLSD_ON) != 0;
}

// The port's comm event tells of bytes and of the carrier, but a port whose driver tells neither
// (Wine's, on a pseudo-terminal) would leave the machine asleep.
bool SerialPortMayStaySilent() {
  return true;
}

}  // namespace platform::sys
