// Appending whole lines to a shared log file on Windows.
#include "platform/dos/logfile.h"

#include <windows.h>

#include <string>

#include "platform/win32/winsys.h"

namespace platform {

std::string AppendLine(const std::string& path, std::string_view line) {
  if (path.empty()) return "no file named";
  std::string whole(line);
  whole += '\n';
  // A handle that may only append puts every write at the end of the file as it stands then, in
  // one piece, whoever else appends at the same time. Overlapped, so that a pipe that nobody
  // reads cannot hold the door up: what does not go at once is called off.
  HANDLE h = ::CreateFileW(win32::Widen(path).c_str(), FILE_APPEND_DATA | SYNCHRONIZE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED, nullptr);
  if (h == INVALID_HANDLE_VALUE) return win32::ErrnoText(win32::ErrnoOf(::GetLastError()));
  std::string failure;
  OVERLAPPED at{};
  at.Offset = at.OffsetHigh = MAXDWORD;  // at the end of the file
  at.hEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  DWORD written = 0;
  bool disk = ::GetFileType(h) == FILE_TYPE_DISK;
  if (at.hEvent == nullptr) {
    failure = win32::ErrnoText(win32::ErrnoOf(::GetLastError()));
  } else if (!::WriteFile(h, whole.data(), static_cast<DWORD>(whole.size()), nullptr, &at)) {
    DWORD error = ::GetLastError();
    if (error != ERROR_IO_PENDING) {
      failure = win32::ErrnoText(win32::ErrnoOf(error));
    } else if (!::GetOverlappedResult(h, &at, &written, disk ? TRUE : FALSE)) {
      error = ::GetLastError();
      if (error == ERROR_IO_INCOMPLETE) {
        // A pipe or device that does not take the line at once does not get it.
        ::CancelIoEx(h, &at);
        ::GetOverlappedResult(h, &at, &written, TRUE);
        failure = "Resource temporarily unavailable";
      } else {
        failure = win32::ErrnoText(win32::ErrnoOf(error));
      }
    }
  }
  if (failure.empty()) {
    if (written == 0 && !::GetOverlappedResult(h, &at, &written, TRUE)) {
      failure = win32::ErrnoText(win32::ErrnoOf(::GetLastError()));
    } else if (written < whole.size()) {
      failure = "nothing written";
    }
  }
  if (at.hEvent != nullptr) ::CloseHandle(at.hEvent);
  ::CloseHandle(h);
  return failure;
}

}  // namespace platform
