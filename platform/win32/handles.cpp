// Handle kinds from the file type and the calls that only sockets, consoles and COM ports
// answer; the program's own handles from their inheritance flag; the console as the sysop's
// terminal.
#include "platform/face/handles.h"

#include "platform/win32/winsock.h"

namespace platform {

namespace {

bool IsOpen(HANDLE handle) {
  DWORD flags = 0;
  return GetHandleInformation(handle, &flags) != 0;
}

bool IsConsole(HANDLE handle) {
  DWORD mode = 0;
  return GetConsoleMode(handle, &mode) != 0;
}

bool IsComPort(HANDLE handle) {
  DWORD status = 0;
  COMMPROP properties{};
  return GetCommProperties(handle, &properties) != 0 || GetCommModemStatus(handle, &status) != 0;
}

// A socket is a pipe to GetFileType; Winsock is asked whether it knows the handle with
// getsockname, which a caller's socket (bound and connected) always answers. Not getsockopt
// or getpeername: in a program that inherited the socket, Wine answers WSAENOTSOCK to them.
bool IsSocket(int number) {
  if (!StartWinsock()) return false;
  sockaddr_storage address{};
  int size = sizeof address;
  return getsockname(SocketOf(number), reinterpret_cast<sockaddr*>(&address), &size) == 0;
}

bool IsStandard(HANDLE handle, DWORD which) {
  HANDLE standard = GetStdHandle(which);
  return standard != nullptr && standard != INVALID_HANDLE_VALUE && standard == handle;
}

}  // namespace

HandleKind KindOfHandle(int fd) {
  HANDLE handle = HandleOf(fd);
  if (fd <= 0 || !IsOpen(handle)) return HandleKind::kNotOpen;
  switch (GetFileType(handle)) {
    case FILE_TYPE_PIPE:
      return IsSocket(fd) ? HandleKind::kSocket : HandleKind::kPipe;
    case FILE_TYPE_CHAR:
      return IsConsole(handle) || IsComPort(handle) ? HandleKind::kTerminal : HandleKind::kOther;
    default:
      return HandleKind::kOther;
  }
}

// What a host hands a program on Windows it hands by inheritance, so such a handle is
// inheritable; every handle the platform opens is not, so that the programs it starts (the
// shell) inherit none. The standard handles came from the host too, whatever their flag; the
// standard error is the program's own where it is not also its standard input or output.
bool IsOwnHandle(int fd) {
  HANDLE handle = HandleOf(fd);
  DWORD flags = 0;
  if (fd <= 0 || GetHandleInformation(handle, &flags) == 0) return false;  // not open: nobody's
  if (IsStandard(handle, STD_INPUT_HANDLE) || IsStandard(handle, STD_OUTPUT_HANDLE)) return false;
  if (IsStandard(handle, STD_ERROR_HANDLE)) return true;
  return (flags & HANDLE_FLAG_INHERIT) == 0;
}

// A program has at most one console: two console handles are on it.
bool SameTerminal(int a, int b) {
  return IsConsole(HandleOf(a)) && IsConsole(HandleOf(b));
}

bool IsControllingTerminal(int fd) {
  return fd > 0 && IsConsole(HandleOf(fd));
}

bool StdinIsControllingTerminal() {
  return IsConsole(GetStdHandle(STD_INPUT_HANDLE));
}

bool HandlesAreWindows() {
  return true;
}

int StandardInputHandle() {
  return static_cast<int>(reinterpret_cast<intptr_t>(GetStdHandle(STD_INPUT_HANDLE)));
}

int StandardOutputHandle() {
  return static_cast<int>(reinterpret_cast<intptr_t>(GetStdHandle(STD_OUTPUT_HANDLE)));
}

bool HandleIsOpen(int fd) {
  HANDLE handle = HandleOf(fd);
  return fd >= 0 && handle != nullptr && IsOpen(handle);
}

bool IsSerialDevice(int fd) {
  HANDLE handle = HandleOf(fd);
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  return GetFileType(handle) == FILE_TYPE_CHAR && GetCommState(handle, &dcb) != 0;
}

// The console is the sysop's; a caller is never on it (a caller's line is a socket, a pipe or
// a serial port).
bool CallerMayUseOwnTerminal() {
  return false;
}

}  // namespace platform
