// The test launcher: does for a door what a Windows BBS does for it. It listens on a loopback
// port, accepts one caller, makes the caller's socket inheritable, writes a DOOR32.SYS (comm
// type 2, the socket's handle number) and starts the door with inherited handles in its own
// console, waits for it, closes the caller's line and ends with the door's exit code. With
// --com it is a BBS whose caller came in on a serial port instead: it opens the port (the
// caller is on it already), inheritable, for overlapped I/O or, with --com-io synchronous,
// without, and writes comm type 1 and the port's handle. With --hand it is a BBS that hands
// its door a handle that is no caller's line: the NUL device, a file (HANDED.TXT in the drop
// directory) or the console's output, opened inheritable and named with comm type 2. With
// --drop bbsdev it is a BBS that writes BBSDEV.DRP instead: the caller's socket (socket) or COM
// port (winserial) and its handle, the caller's name, a screen of 80 by 25 in code page 437 with
// ANSI, and a logoff time the minutes from now.
//
//   launcher.exe [--listen HOST:PORT] [--port-file FILE] [--com PORT] [--com-io MODE]
//                [--hand nul|file|console] [--drop door32|bbsdev] [--speed BPS]
//                [--drop-dir DIR] [--node N] [--name "FIRST LAST"] [--alias A] [--minutes N]
//                [--wait-seconds N] -- PROGRAM [ARGUMENT ...]
//
// The port it listens on (port 0: a free one) is written to FILE as soon as it listens, so
// that the caller's side knows where to connect; the file appears whole (written beside it,
// then moved into place). BPS is the caller's speed in DOOR32.SYS (38400 unless given). Exit
// codes of its own, above any the door returns: 120 bad command line, 121 no listening socket
// (or the serial port, or what --hand names, not opened), 122 no caller within the wait, 123
// the drop file not written, 124 the program not started.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "platform/win32/winsys.h"

namespace {

constexpr int kBadCommandLine = 120;
constexpr int kNoListener = 121;
constexpr int kNoCaller = 122;
constexpr int kNoDropFile = 123;
constexpr int kNotStarted = 124;

struct Options {
  std::wstring host = L"127.0.0.1";
  std::wstring port = L"0";
  std::wstring portFile;
  std::wstring dropDir = L".";
  std::wstring node = L"1";
  std::wstring name = L"Mary Smith";
  std::wstring alias = L"moonie";
  std::wstring minutes = L"45";
  std::wstring com;           // the serial port the caller is on; empty: a TCP caller
  bool comOverlapped = true;  // the port opened for overlapped I/O
  std::wstring hand;          // nul, file or console: what is handed over instead of a caller
  bool bbsdev = false;        // BBSDEV.DRP written rather than DOOR32.SYS
  std::wstring speed = L"38400";
  int waitSeconds = 60;
  std::vector<std::wstring> program;  // the program and its arguments
};

int Fail(int code, const wchar_t* what, DWORD error) {
  std::fwprintf(stderr, L"launcher: %ls (error %lu)\n", what, static_cast<unsigned long>(error));
  return code;
}

bool ParseOptions(int argc, wchar_t** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    std::wstring a = argv[i];
    if (a == L"--") {
      o.program.assign(argv + i + 1, argv + argc);
      return !o.program.empty();
    }
    if (i + 1 >= argc) return false;
    std::wstring v = argv[++i];
    if (a == L"--listen") {
      size_t colon = v.rfind(L':');
      if (colon == std::wstring::npos) return false;
      o.host = v.substr(0, colon);
      o.port = v.substr(colon + 1);
    } else if (a == L"--port-file") {
      o.portFile = v;
    } else if (a == L"--drop-dir") {
      o.dropDir = v;
    } else if (a == L"--node") {
      o.node = v;
    } else if (a == L"--name") {
      o.name = v;
    } else if (a == L"--alias") {
      o.alias = v;
    } else if (a == L"--minutes") {
      o.minutes = v;
    } else if (a == L"--com") {
      o.com = v;
    } else if (a == L"--com-io") {
      if (v != L"overlapped" && v != L"synchronous") return false;
      o.comOverlapped = v == L"overlapped";
    } else if (a == L"--hand") {
      if (v != L"nul" && v != L"file" && v != L"console") return false;
      o.hand = v;
    } else if (a == L"--drop") {
      if (v != L"door32" && v != L"bbsdev") return false;
      o.bbsdev = v == L"bbsdev";
    } else if (a == L"--speed") {
      o.speed = v;
    } else if (a == L"--wait-seconds") {
      o.waitSeconds = _wtoi(v.c_str());
    } else {
      return false;
    }
  }
  return false;
}

// Writes text (ASCII) to path whole: to a file beside it first, then moved over it.
bool WriteWhole(const std::wstring& path, const std::string& text) {
  std::wstring part = path + L".part";
  HANDLE h = ::CreateFileW(part.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  bool ok = ::WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
            written == text.size();
  ::CloseHandle(h);
  return ok && ::MoveFileExW(part.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING);
}

std::string Narrow(const std::wstring& w) {
  int n = ::WideCharToMultiByte(CP_ACP, 0, w.c_str(), static_cast<int>(w.size()), nullptr, 0,
                                nullptr, nullptr);
  std::string out(n, '\0');
  ::WideCharToMultiByte(CP_ACP, 0, w.c_str(), static_cast<int>(w.size()), out.data(), n, nullptr,
                        nullptr);
  return out;
}

// The drop file: the comm type (2 a socket, 1 a serial port) and the caller's handle, then the
// caller as a BBS describes one (speed, BBS name, user record, real name, alias, security
// level, minutes left, emulation 1 = ANSI, node), lines ended by CR LF.
std::string Door32(const char* commType, uintptr_t caller, const Options& o) {
  std::string lines[] = {commType,
                         std::to_string(static_cast<unsigned long long>(caller)),
                         Narrow(o.speed),
                         "Night Owl BBS 1.0",
                         "7",
                         Narrow(o.name),
                         Narrow(o.alias),
                         "50",
                         Narrow(o.minutes),
                         "1",
                         Narrow(o.node)};
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// BBSDEV.DRP: the channel and the caller's handle, the caller (the name on line 4, the alias
// as the user's key), the terminal, the logoff time the minutes from now (UTC, to the second),
// the character set and the BBS; lines ended by CR LF.
std::string Bbsdev(const char* channel, uintptr_t caller, const Options& o) {
  FILETIME now;
  ::GetSystemTimeAsFileTime(&now);
  ULARGE_INTEGER ticks{};
  ticks.LowPart = now.dwLowDateTime;
  ticks.HighPart = now.dwHighDateTime;
  ticks.QuadPart += static_cast<ULONGLONG>(_wtoi(o.minutes.c_str())) * 60 * 10000000;
  FILETIME logoffTicks{ticks.LowPart, ticks.HighPart};
  SYSTEMTIME logoff{};
  ::FileTimeToSystemTime(&logoffTicks, &logoff);
  char when[32];
  auto n = [](WORD field) { return static_cast<unsigned>(field); };
  std::snprintf(when, sizeof when, "%04u-%02u-%02uT%02u:%02u:%02uZ", n(logoff.wYear),
                n(logoff.wMonth), n(logoff.wDay), n(logoff.wHour), n(logoff.wMinute),
                n(logoff.wSecond));
  std::string lines[] = {"1.0",
                         channel,
                         std::to_string(static_cast<unsigned long long>(caller)),
                         Narrow(o.name),
                         Narrow(o.alias),
                         "80",
                         "25",
                         "Y",
                         "N",
                         "",
                         when,
                         "IBM437",
                         "en-US",
                         "Night Owl BBS 1.0",
                         "Night Owl",
                         "Ann Lee",
                         "50",
                         Narrow(o.node),
                         "Y"};
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// The drop file chosen, in the drop directory: DOOR32.SYS with its comm type, or BBSDEV.DRP
// with its channel, each naming the caller's handle.
bool WriteDropFile(const Options& o, const char* commType, const char* channel,
                   uintptr_t caller) {
  if (o.bbsdev) return WriteWhole(o.dropDir + L"\\BBSDEV.DRP", Bbsdev(channel, caller, o));
  return WriteWhole(o.dropDir + L"\\DOOR32.SYS", Door32(commType, caller, o));
}

// Listens on host:port; the listening socket, or INVALID_SOCKET.
SOCKET Listen(const Options& o, unsigned short& port) {
  ADDRINFOW hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICHOST | AI_PASSIVE;
  ADDRINFOW* found = nullptr;
  if (::GetAddrInfoW(o.host.c_str(), o.port.c_str(), &hints, &found) != 0) return INVALID_SOCKET;
  SOCKET s = ::socket(found->ai_family, found->ai_socktype, found->ai_protocol);
  bool ok = s != INVALID_SOCKET &&
            ::bind(s, found->ai_addr, static_cast<int>(found->ai_addrlen)) == 0 &&
            ::listen(s, 1) == 0;
  ::FreeAddrInfoW(found);
  sockaddr_storage bound{};
  int length = sizeof bound;
  if (ok && ::getsockname(s, reinterpret_cast<sockaddr*>(&bound), &length) == 0) {
    port = ntohs(bound.ss_family == AF_INET6
                     ? reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port
                     : reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
    return s;
  }
  if (s != INVALID_SOCKET) ::closesocket(s);
  return INVALID_SOCKET;
}

// Starts the program with the handles inherited, in the launcher's console, as a BBS's node
// window is the door's; its exit code, or kNotStarted.
int RunProgram(const Options& o) {
  std::wstring commandLine;
  for (const std::wstring& arg : o.program) {
    if (!commandLine.empty()) commandLine += L' ';
    commandLine += platform::win32::QuotedArgument(arg);
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION door{};
  if (!::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                        &startup, &door))
    return Fail(kNotStarted, L"cannot start the program", ::GetLastError());
  ::CloseHandle(door.hThread);
  ::WaitForSingleObject(door.hProcess, INFINITE);
  DWORD code = 0;
  ::GetExitCodeProcess(door.hProcess, &code);
  ::CloseHandle(door.hProcess);
  return static_cast<int>(code);
}

// The caller on a serial port: the port opened inheritable, named in DOOR32.SYS, the program
// run; the port closed after it.
int SerialCaller(const Options& o) {
  std::wstring name = o.com.rfind(L"\\\\", 0) == 0 ? o.com : L"\\\\.\\" + o.com;
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE port = ::CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, &inherit,
                              OPEN_EXISTING, o.comOverlapped ? FILE_FLAG_OVERLAPPED : 0, nullptr);
  if (port == INVALID_HANDLE_VALUE)
    return Fail(kNoListener, L"cannot open the port", ::GetLastError());
  if (!WriteDropFile(o, "1", "winserial", reinterpret_cast<uintptr_t>(port)))
    return Fail(kNoDropFile, L"cannot write the drop file", ::GetLastError());
  int code = RunProgram(o);
  ::CloseHandle(port);
  return code;
}

// No caller: the NUL device, a file or the console's output handed over in its place, named in
// DOOR32.SYS, the program run; the handle closed after it.
int HandOver(const Options& o) {
  const bool file = o.hand == L"file";
  const std::wstring path = file                ? o.dropDir + L"\\HANDED.TXT"
                            : o.hand == L"nul" ? L"NUL"
                                               : L"CONOUT$";
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE handed = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                file ? CREATE_ALWAYS : OPEN_EXISTING, 0, nullptr);
  if (handed == INVALID_HANDLE_VALUE)
    return Fail(kNoListener, L"cannot open what is handed over", ::GetLastError());
  if (!WriteDropFile(o, "2", "socket", reinterpret_cast<uintptr_t>(handed)))
    return Fail(kNoDropFile, L"cannot write the drop file", ::GetLastError());
  int code = RunProgram(o);
  ::CloseHandle(handed);
  return code;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  Options o;
  if (!ParseOptions(argc, argv, o)) {
    std::fwprintf(stderr, L"usage: launcher [--listen HOST:PORT] [--port-file FILE] "
                          L"[--com PORT] [--com-io overlapped|synchronous] "
                          L"[--hand nul|file|console] [--drop door32|bbsdev] [--speed BPS] "
                          L"[--drop-dir DIR] [--node N] "
                          L"[--name NAME] [--alias A] [--minutes N] [--wait-seconds N] "
                          L"-- PROGRAM [ARGUMENT ...]\n");
    return kBadCommandLine;
  }
  if (!o.com.empty()) return SerialCaller(o);
  if (!o.hand.empty()) return HandOver(o);
  WSADATA wsa;
  if (::WSAStartup(MAKEWORD(2, 2), &wsa) != 0) return Fail(kNoListener, L"no Winsock", 0);

  unsigned short port = 0;
  SOCKET listener = Listen(o, port);
  if (listener == INVALID_SOCKET)
    return Fail(kNoListener, L"cannot listen", static_cast<DWORD>(::WSAGetLastError()));
  if (!o.portFile.empty() && !WriteWhole(o.portFile, std::to_string(port) + "\n"))
    return Fail(kNoListener, L"cannot write the port file", ::GetLastError());

  // The one caller, within the wait, so that a test whose caller never comes does not leave a
  // launcher behind.
  fd_set ready;
  FD_ZERO(&ready);
  FD_SET(listener, &ready);
  timeval wait{o.waitSeconds, 0};
  if (::select(0, &ready, nullptr, nullptr, &wait) != 1)
    return Fail(kNoCaller, L"no caller came", static_cast<DWORD>(::WSAGetLastError()));
  SOCKET caller = ::accept(listener, nullptr, nullptr);
  // The listener is closed before the door starts, so that the door inherits the caller alone.
  ::closesocket(listener);
  if (caller == INVALID_SOCKET)
    return Fail(kNoCaller, L"accept failed", static_cast<DWORD>(::WSAGetLastError()));
  if (!::SetHandleInformation(reinterpret_cast<HANDLE>(caller), HANDLE_FLAG_INHERIT,
                              HANDLE_FLAG_INHERIT))
    return Fail(kNoCaller, L"the caller's socket cannot be made inheritable", ::GetLastError());

  if (!WriteDropFile(o, "2", "socket", caller))
    return Fail(kNoDropFile, L"cannot write the drop file", ::GetLastError());
  const int code = RunProgram(o);

  // The BBS takes the line back and hangs up: the caller sees the connection end.
  ::shutdown(caller, SD_BOTH);
  ::closesocket(caller);
  ::WSACleanup();
  return code;
}
