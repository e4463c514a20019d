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
  //
  // A file on disk is written synchronously, a device overlapped.
  // Only the device namespace ("\\.\PIPE\...") can hold a reader that never reads.
  const bool device = path.rfind("\\\\.\\", 0) == 0 || path.rfind("//./", 0) == 0;
  HANDLE h = ::CreateFileW(win32::Widen(path).c_str(), FILE_APPEND_DATA | SYNCHRONIZE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL | (device ? FILE_FLAG_OVERLAPPED : 0), nullptr);
  if (h == INVALID_HANDLE_VALUE) return win32::ErrnoText(win32::ErrnoOf(::GetLastError()));
  std::string failure;
  if (!device) {
    // Under Wine an append is not one step either: the writers take turns through a lock on a
    // byte far past any log's end, held for the one write (no reader is kept out of the lines).
    OVERLAPPED turn{};
    turn.OffsetHigh = 0x7FFFFFFF;
    bool locked = ::LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &turn) != 0;
    DWORD done = 0;
    if (!::WriteFile(h, whole.data(), static_cast<DWORD>(whole.size()), &done, nullptr)) {
      failure = win32::ErrnoText(win32::ErrnoOf(::GetLastError()));
    } else if (done < whole.size()) {
      failure = "nothing written";
    }
    if (locked) ::UnlockFileEx(h, 0, 1, 0, &turn);
    ::CloseHandle(h);
    return failure;
  }
  OVERLAPPED at{};
  at.Offset = at.OffsetHigh = MAXDWORD;  // at the end of the file
  at.hEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  DWORD written = 0;
  if (at.hEvent == nullptr) {
    failure = win32::ErrnoText(win32::ErrnoOf(::GetLastError()));
  } else if (!::WriteFile(h, whole.data(), static_cast<DWORD>(whole.size()), nullptr, &at)) {
    DWORD error = ::GetLastError();
    if (error != ERROR_IO_PENDING) {
      failure = win32::ErrnoText(win32::ErrnoOf(error));
    } else if (!::GetOverlappedResult(h, &at, &written, FALSE)) {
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
