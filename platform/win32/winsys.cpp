// Text conversions and error codes for the Windows services.
#include "platform/win32/winsys.h"

#include <windows.h>

#include <cerrno>
#include <cstring>

namespace platform::win32 {

// The first call, given no buffer, only measures; the second fills a string of that size. The
// length is passed explicitly, so text needs no terminator and none is counted. Empty text returns
// early because the system call rejects a length of zero.
std::wstring Widen(std::string_view text) {
  if (text.empty()) return {};
  int size = ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()),
                                   nullptr, 0);
  std::wstring wide(static_cast<size_t>(size), L'\0');
  ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                        size);
  return wide;
}

// Measures and then fills, as Widen does. A character the code page lacks is replaced without any
// error, so a name may not survive the way there and back.
std::string Narrow(std::wstring_view text) {
  if (text.empty()) return {};
  int size = ::WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()),
                                   nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<size_t>(size), '\0');
  ::WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), narrow.data(),
                        size, nullptr, nullptr);
  return narrow;
}

std::wstring QuotedArgument(std::wstring_view arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring_view::npos)
    return std::wstring(arg);
  std::wstring out = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : arg) {
    // Backslashes are only counted here, since how many to write depends on the character that
    // follows the run.
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Before a quote the run is doubled and one more escapes the quote: one backslash and a quote
    // come out as three backslashes and the quote. Before any other character the run goes out as
    // it came.
    out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  // The closing quote comes next, so a trailing run is doubled; a lone backslash at the end of a
  // folder name with a blank would otherwise escape that quote.
  out.append(backslashes * 2, L'\\');
  out += L'"';
  return out;
}

std::string SystemErrorText(unsigned long code) {
  char text[512];
  DWORD size = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                              code, MAKELANGID(LANG_ENGLISH, SUBLANG_DEFAULT), text, sizeof text,
                              nullptr);
  // English messages may not be installed; language 0 lets the system choose one that is.
  if (size == 0) {
    size = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                          0, text, sizeof text, nullptr);
  }
  std::string words(text, size);
  while (!words.empty() && (words.back() == '\r' || words.back() == '\n' ||
                            words.back() == ' ' || words.back() == '.')) {
    words.pop_back();
  }
  // Nothing is left when neither lookup found a message, so the number stands in, as in "error
  // 12345".
  return words.empty() ? "error " + std::to_string(code) : words;
}

std::string ErrnoText(int err) {
  if (err == kStaleErrno) return "Stale file handle";
  return std::strerror(err);
}

// Several codes fold into one errno, so a caller that must tell them apart looks at the Windows
// code first, as OpenSerialDevice does with ERROR_ACCESS_DENIED.
int ErrnoOf(unsigned long windowsError) {
  switch (windowsError) {
    case ERROR_SUCCESS:
      return 0;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_BAD_PATHNAME:
    case ERROR_INVALID_NAME:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_PRIVILEGE_NOT_HELD:
      return EACCES;
    case ERROR_WRITE_PROTECT:
      return EROFS;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_DIRECTORY:
      return ENOTDIR;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_INVALID_HANDLE:
      return EBADF;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    case ERROR_TOO_MANY_OPEN_FILES:
      return EMFILE;
    case ERROR_NOT_SUPPORTED:
    case ERROR_INVALID_FUNCTION:
      return ENOSYS;
    case ERROR_NETNAME_DELETED:
    case ERROR_UNEXP_NET_ERR:
    case ERROR_DEV_NOT_EXIST:
      return kStaleErrno;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
      return EPIPE;
    case ERROR_PIPE_BUSY:
      return EAGAIN;
    case ERROR_BAD_EXE_FORMAT:
    case ERROR_EXE_MACHINE_TYPE_MISMATCH:
      return ENOEXEC;
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    default:
      return EIO;
  }
}

}  // namespace platform::win32
