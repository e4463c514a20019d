// Running another program, on Windows: with the sysop's console handed over, or with a caller's
// line inherited.
#include <windows.h>

#include <memory>
#include <vector>

#include "platform/face/sysprograms.h"
#include "platform/win32/winsock.h"
#include "platform/win32/winsys.h"

namespace platform::sys {
namespace {

// While the program runs, Ctrl-C and Ctrl-Break at the console are its own: this handler, the
// last installed and so the first asked, answers them for the door so that they do not take
// the hang-up path. Closing the window, logging off and shutting down still reach the door's
// own handler.
BOOL WINAPI KeepBreakFromTheDoor(DWORD event) {
  return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT ? TRUE : FALSE;
}

class Handle {
 public:
  explicit Handle(HANDLE h = INVALID_HANDLE_VALUE) : h_(h) {}
  ~Handle() {
    if (Valid()) ::CloseHandle(h_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  bool Valid() const { return h_ != INVALID_HANDLE_VALUE && h_ != nullptr; }
  HANDLE get() const { return h_; }

 private:
  HANDLE h_;
};

// An inheritable handle on a device: the console's input or output, or the null device.
HANDLE OpenDevice(const wchar_t* name, DWORD access) {
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  return ::CreateFileW(name, access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                       OPEN_EXISTING, 0, nullptr);
}

struct AttributeListDeleter {
  void operator()(LPPROC_THREAD_ATTRIBUTE_LIST list) const {
    ::DeleteProcThreadAttributeList(list);
    ::HeapFree(::GetProcessHeap(), 0, list);
  }
};
using AttributeList = std::unique_ptr<_PROC_THREAD_ATTRIBUTE_LIST, AttributeListDeleter>;

// An attribute list that lets the child inherit these handles and no others. The door's other
// inheritable handles (the caller's socket, handed to the door by the BBS, above all) must not
// reach a program started for the sysop.
AttributeList OnlyThese(std::vector<HANDLE>& handles) {
  SIZE_T size = 0;
  ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  auto* raw = static_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(
      ::HeapAlloc(::GetProcessHeap(), 0, size));
  if (raw == nullptr) return nullptr;
  if (!::InitializeProcThreadAttributeList(raw, 1, 0, &size)) {
    ::HeapFree(::GetProcessHeap(), 0, raw);
    return nullptr;
  }
  AttributeList list(raw);
  if (!::UpdateProcThreadAttribute(raw, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles.data(),
                                   handles.size() * sizeof(HANDLE), nullptr, nullptr)) {
    return nullptr;
  }
  return list;
}

// The program that name stands for: a name without a folder is the program of that name in this
// program's own folder.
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

}  // namespace

bool RunAndWait(const std::string& path, bool toTerminal) {
  Handle in(toTerminal ? OpenDevice(L"CONIN$", GENERIC_READ | GENERIC_WRITE)
                       : INVALID_HANDLE_VALUE);
  Handle out(toTerminal ? OpenDevice(L"CONOUT$", GENERIC_READ | GENERIC_WRITE)
                        : INVALID_HANDLE_VALUE);
  Handle nullIn(in.Valid() ? INVALID_HANDLE_VALUE
                           : OpenDevice(L"NUL", GENERIC_READ | GENERIC_WRITE));
  Handle nullOut(out.Valid() ? INVALID_HANDLE_VALUE
                             : OpenDevice(L"NUL", GENERIC_READ | GENERIC_WRITE));
  HANDLE input = in.Valid() ? in.get() : nullIn.get();
  HANDLE output = out.Valid() ? out.get() : nullOut.get();
  if (input == INVALID_HANDLE_VALUE || output == INVALID_HANDLE_VALUE) return false;

  std::vector<HANDLE> inherited = {input, output};
  AttributeList list = OnlyThese(inherited);
  if (!list) return false;  // the child would inherit every inheritable handle of the door

  STARTUPINFOEXW start{};
  start.StartupInfo.cb = sizeof start;
  start.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  start.StartupInfo.hStdInput = input;
  start.StartupInfo.hStdOutput = output;
  start.StartupInfo.hStdError = output;
  start.lpAttributeList = list.get();

  // The program is the one at path, as named (no search along PATH); its command line is its
  // own name alone, quoted so that a path with spaces stays one word.
  std::wstring application = win32::Widen(path);
  std::wstring commandLine = L"\"" + application + L"\"";
  PROCESS_INFORMATION child{};
  ::SetConsoleCtrlHandler(KeepBreakFromTheDoor, TRUE);
  bool started = ::CreateProcessW(application.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                                  EXTENDED_STARTUPINFO_PRESENT, nullptr, nullptr,
                                  &start.StartupInfo, &child) != 0;
  if (started) {
    ::CloseHandle(child.hThread);
    ::WaitForSingleObject(child.hProcess, INFINITE);
    ::CloseHandle(child.hProcess);
  }
  ::SetConsoleCtrlHandler(KeepBreakFromTheDoor, FALSE);
  return started;
}

Result<void, std::string> LetProgramsInherit(int fd) {
  if (::SetHandleInformation(HandleOf(fd), HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT)) return {};
  return Fail(win32::SystemErrorText(::GetLastError()));
}

Result<int, std::string> RunWithLineAndWait(const std::vector<std::string>& argv) {
  Result<int, std::string> end = Fail(std::string());
  const std::wstring program = ProgramPath(argv.at(0));
  std::wstring commandLine = win32::QuotedArgument(program);
  for (size_t i = 1; i < argv.size(); ++i)
    commandLine += L' ' + win32::QuotedArgument(win32::Widen(argv[i]));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION child{};
  ::SetConsoleCtrlHandler(KeepBreakFromTheDoor, TRUE);
  if (::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                       nullptr, &startup, &child)) {
    ::CloseHandle(child.hThread);
    ::WaitForSingleObject(child.hProcess, INFINITE);
    DWORD code = 0;
    ::GetExitCodeProcess(child.hProcess, &code);
    ::CloseHandle(child.hProcess);
    end = static_cast<int>(code);
  } else {
    end = Fail(win32::SystemErrorText(::GetLastError()));
  }
  ::SetConsoleCtrlHandler(KeepBreakFromTheDoor, FALSE);
  return end;
}

}  // namespace platform::sys
