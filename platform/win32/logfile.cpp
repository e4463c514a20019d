// Appending whole lines to a shared log file on Windows: through a handle that may only append,
// each writer in its turn; a device (a pipe) in one overlapped write or not at all.

#include <windows.h>

#include <cerrno>
#include <string>

#include "platform/face/syslog.h"
#include "platform/win32/winsys.h"

namespace platform::sys {
namespace {

std::string LastErrorText() {
  return win32::ErrnoText(win32::ErrnoOf(::GetLastError()));
}

// Takes back the part of a line that went before the file system filled up: the file is cut
// back to where the line started, unless it has grown past that part meanwhile (a writer that did
// not take its turn). The handle may only append, so the cut goes through a second one.
bool TakeBack(HANDLE h, LONGLONG start, DWORD done) {
  LARGE_INTEGER now;
  if (!::GetFileSizeEx(h, &now) || now.QuadPart != start + done) return false;
  HANDLE cut =
      ::ReOpenFile(h, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0);
  if (cut == INVALID_HANDLE_VALUE) return false;
  FILE_END_OF_FILE_INFO end{};
  end.EndOfFile.QuadPart = start;
  bool cutBack = ::SetFileInformationByHandle(cut, FileEndOfFileInfo, &end, sizeof end) != 0;
  ::CloseHandle(cut);
  return cutBack;
}

}  // namespace

Result<void, std::string> AppendWhole(const std::string& path, std::string_view whole) {
  // A handle that may only append puts every write at the end of the file as it stands then, in
  // one piece, whoever else appends at the same time. Overlapped, so that a pipe that nobody
  // reads cannot hold the door up: what does not go at once is called off.
  //
  // A file on disk is written synchronously, a device overlapped.
  // Only the device namespace ("\\.\PIPE\...") can hold a reader that never reads.
  const bool device = path.rfind("\\\\.\\", 0) == 0 || path.rfind("//./", 0) == 0;
  // A symbolic link (or junction) of the name is opened as itself, never followed, and refused,
  // as with the lock file: in a directory that others may write, one could otherwise point it
  // anywhere and have the door create or fill a file there. Links on the way are the sysop's.
  HANDLE h = ::CreateFileW(
      win32::Widen(path).c_str(), FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
      FILE_ATTRIBUTE_NORMAL | (device ? FILE_FLAG_OVERLAPPED : FILE_FLAG_OPEN_REPARSE_POINT),
      nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    // Windows refuses a directory as it refuses a file it may not write; the sysop is told what
    // the name is, as on POSIX.
    const DWORD attributes = ::GetFileAttributesW(win32::Widen(path).c_str());
    if (error == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES) {
      if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        return Fail(std::string("is a symbolic link"));
      }
      if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return Fail(win32::ErrnoText(EISDIR));
    }
    return Fail(win32::ErrnoText(win32::ErrnoOf(error)));
  }
  std::string failure;  // what failed, once something has
  if (!device) {
    BY_HANDLE_FILE_INFORMATION info;
    if (::GetFileInformationByHandle(h, &info) &&
        (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
      ::CloseHandle(h);
      return Fail(std::string("is a symbolic link"));
    }
    // Under Wine an append is not one step either: the writers take turns through a lock on a
    // byte far past any log's end, held for the one line (no reader is kept out of the lines).
    OVERLAPPED turn{};
    turn.OffsetHigh = 0x7FFFFFFF;
    bool locked = ::LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &turn) != 0;
    // Where the line starts: the end of the file, while every other writer waits for its turn.
    LARGE_INTEGER start;
    if (!locked || !::GetFileSizeEx(h, &start)) start.QuadPart = -1;
    DWORD done = 0;
    while (done < whole.size()) {
      DWORD n = 0;
      if (!::WriteFile(h, whole.data() + done, static_cast<DWORD>(whole.size() - done), &n,
                       nullptr)) {
        failure = LastErrorText();
        break;
      }
      if (n == 0) {
        failure = "nothing written";
        break;
      }
      done += n;
    }
    // A disk that fills up takes part of a line at most: that part is taken back, so that the
    // next line does not join it; where it cannot be, the line is ended.
    if (!failure.empty() && done > 0 &&
        !(start.QuadPart >= 0 && TakeBack(h, start.QuadPart, done))) {
      DWORD n = 0;
      ::WriteFile(h, "\n", 1, &n, nullptr);
    }
    if (locked) ::UnlockFileEx(h, 0, 1, 0, &turn);
    ::CloseHandle(h);
    if (!failure.empty()) return Fail(std::move(failure));
    return {};
  }
  OVERLAPPED at{};
  at.Offset = at.OffsetHigh = MAXDWORD;  // at the end of the file
  at.hEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  DWORD written = 0;
  if (at.hEvent == nullptr) {
    failure = LastErrorText();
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
  if (!failure.empty()) return Fail(std::move(failure));
  return {};
}

}  // namespace platform::sys
