// Small helpers for the Windows services: texts between the program's narrow strings and the
// system's UTF-16, and the system's error codes in the C library's errno terms, so that a
// failure reads the same on Windows as on Linux ("MOONFLIP.DAT: Permission denied").
#pragma once
#include <string>
#include <string_view>

namespace platform::win32 {

// Narrow strings are in the ANSI code page, as the program's command line and environment
// come to it from the C library.
std::wstring Widen(std::string_view text);
std::string Narrow(std::wstring_view text);

// The C library on Windows has no errno for a network share's handle gone stale; this is the
// number that Winsock gives it, and what ErrnoOf answers for a share that dropped a handle.
constexpr int kStaleErrno = 10070;
// The text of an errno as the C library on Linux gives it, this one included.
std::string ErrnoText(int err);

// One argument of a command line quoted as the C run-time's parser reads it back: as it is when
// it holds no blank, tab or quote (and is not empty), else in quotes, where backslashes are
// literal except before a quote, and there they and the quote are escaped.
std::wstring QuotedArgument(std::wstring_view arg);

// The system's words for an error code (GetLastError, WSAGetLastError), without the final stop.
std::string SystemErrorText(unsigned long code);

// The errno that stands nearest to a Windows error code (GetLastError), EIO for the rest.
int ErrnoOf(unsigned long windowsError);

}  // namespace platform::win32
