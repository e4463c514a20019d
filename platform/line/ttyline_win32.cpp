// A COM port's line on Windows: the port's speed through its device control block, the
// carrier from its modem status. The port's raw mode, its events and its reads and writes are
// the handle line's (fdline_win32.cpp), which puts the port's state back as found.
#include <windows.h>

#include "platform/line/ttyline.h"
#include "platform/win32/winsock.h"
#include "platform/win32/winsys.h"

namespace platform {

namespace {

// The line speeds of a serial port, slowest first, as on every host.
constexpr uint32_t kSpeeds[] = {50,   75,   110,  134,   150,   200,   300,    600,    1200,
                                1800, 2400, 4800, 9600,  19200, 38400, 57600, 115200, 230400};

// The fastest line speed that is not above bitsPerSecond (the slowest for less than that).
DWORD LineSpeed(uint32_t bitsPerSecond) {
  uint32_t chosen = kSpeeds[0];
  for (uint32_t s : kSpeeds) {
    if (s <= bitsPerSecond) chosen = s;
  }
  return chosen;
}

}  // namespace

TtyLine::TtyLine(int in, int out, bool owned) : FdLine(in, out, owned) {
  if (Lost()) return;
  DWORD status = 0;
  modemLines_ = GetCommModemStatus(HandleOf(in), &status) != 0;
}

bool TtyLine::Carrier() {
  if (Lost()) return false;
  if (!modemLines_) return true;
  DWORD status = 0;
  if (GetCommModemStatus(HandleOf(InFd()), &status) && (status & MS_RLSD_ON) == 0) Lose();
  return !Lost();
}

// The port's comm event tells of bytes and of the carrier, but a port whose driver tells neither
// (Wine's, on a pseudo-terminal) would leave the machine asleep: the port is looked at once a
// second too, as a modem line is on POSIX.
Line::WaitInterest TtyLine::Interest() const {
  WaitInterest want = FdLine::Interest();
  if (!Lost() && (want.wakeInMs < 0 || want.wakeInMs > kCarrierLookMs))
    want.wakeInMs = kCarrierLookMs;
  return want;
}

DeviceResult OpenSerialDevice(const std::string& path) {
  DeviceResult result;
  // COM1 to COM9 open by their names; a longer one, and any other device, by its device path.
  std::wstring name = win32::Widen(path);
  if (name.rfind(L"\\\\", 0) != 0) name = L"\\\\.\\" + name;
  // Not inheritable (no security attributes): the shell the door starts gets no port.
  HANDLE port = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                            FILE_FLAG_OVERLAPPED, nullptr);
  if (port == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    // A port is opened by one program at a time: another one's holds it.
    result.error = error == ERROR_ACCESS_DENIED ? "in use by another program"
                                                : win32::ErrnoText(win32::ErrnoOf(error));
    return result;
  }
  DCB state{};
  state.DCBlength = sizeof state;
  if (!GetCommState(port, &state)) {
    CloseHandle(port);
    result.error = "not a serial port";
    return result;
  }
  result.fd = NumberOf(port);
  return result;
}

void TtyLine::SetSpeed(uint32_t bitsPerSecond) {
  if (Lost()) return;
  DCB state{};
  state.DCBlength = sizeof state;
  HANDLE port = HandleOf(InFd());
  if (!GetCommState(port, &state)) return;
  state.BaudRate = LineSpeed(bitsPerSecond);
  SetCommState(port, &state);
}

}  // namespace platform
