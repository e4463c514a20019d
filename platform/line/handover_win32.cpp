#include "platform/line/handover.h"

#include <winsock2.h>
#include <windows.h>

#include "platform/win32/winsock.h"
#include "platform/win32/winsys.h"

namespace platform {
namespace {

// While the program runs, Ctrl-C and Ctrl-Break at the shared console are its own: this
// handler answers them here so that they do not end the program that waits for it (a handler
// is not inherited, so the started program still gets its own).
BOOL WINAPI LeaveBreakToTheProgram(DWORD event) {
  return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT ? TRUE : FALSE;
}

// One argument quoted as the C run-time's command-line parser reads it back: backslashes are
// literal except before a quote, where they and the quote are escaped.
std::wstring Quoted(const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) return arg;
  std::wstring out = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, L'\\');
  out += L'"';
  return out;
}

// The program that argv[0] names: a name without a folder is the program of that name in this
// program's own folder, and no other (no search of the current directory or the path, where a
// program of the same name may be another's).
std::wstring ProgramPath(const std::string& name) {
  std::wstring wide = win32::Widen(name);
  if (wide.find_first_of(L"\\/:") != std::wstring::npos) return wide;
  std::wstring own(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = ::GetModuleFileNameW(nullptr, own.data(), static_cast<DWORD>(own.size()));
    if (n == 0) return wide;
    if (n < own.size()) {
      own.resize(n);
      break;
    }
    own.resize(own.size() * 2);
  }
  return own.substr(0, own.find_last_of(L"\\/") + 1) + wide;
}

// The caller sees the connection end: the BBS has taken its line back and hangs up.
void HangUp(int fd) {
  ::shutdown(SocketOf(fd), SD_BOTH);
  ::closesocket(SocketOf(fd));
}

}  // namespace

HandOverResult HandOverAndWait(int fd, const std::vector<std::string>& argv) {
  HandOverResult result;
  if (!::SetHandleInformation(HandleOf(fd), HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT)) {
    result.error = win32::SystemErrorText(::GetLastError());
    HangUp(fd);
    return result;
  }
  const std::wstring program = ProgramPath(argv.at(0));
  std::wstring commandLine = Quoted(program);
  for (size_t i = 1; i < argv.size(); ++i) commandLine += L' ' + Quoted(win32::Widen(argv[i]));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION child{};
  ::SetConsoleCtrlHandler(LeaveBreakToTheProgram, TRUE);
  if (::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                       &startup, &child)) {
    ::CloseHandle(child.hThread);
    ::WaitForSingleObject(child.hProcess, INFINITE);
    DWORD code = 0;
    ::GetExitCodeProcess(child.hProcess, &code);
    ::CloseHandle(child.hProcess);
    result.started = true;
    result.exitCode = static_cast<int>(code);
  } else {
    result.error = win32::SystemErrorText(::GetLastError());
  }
  ::SetConsoleCtrlHandler(LeaveBreakToTheProgram, FALSE);
  HangUp(fd);
  return result;
}

}  // namespace platform
