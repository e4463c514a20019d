// DOS names on Windows: taken natively, as the file system already finds names without regard
// to case; "/" is turned into the system's "\" and a drive letter names its drive.
#include <windows.h>

#include <cerrno>
#include <string>

#include "platform/ascii.h"
#include "platform/face/sysfiles.h"
#include "platform/win32/winsys.h"

namespace platform::sys {
namespace {

using win32::Narrow;
using win32::Widen;

bool IsSeparator(char c) {
  return c == '\\' || c == '/';
}

std::string HostName(std::string_view dosName) {
  std::string host(dosName);
  for (char& c : host) {
    if (c == '/') c = '\\';
  }
  return host;
}

// Wildcards name no file on Windows, but the find calls would match them.
bool HasWildcard(std::string_view name) {
  return name.find_first_of("*?") != std::string_view::npos;
}

// Where the last component of a host path starts ("C:NAME" and "\NAME" included).
size_t LastComponent(const std::string& host) {
  size_t at = host.find_last_of("\\:");
  return at == std::string::npos ? 0 : at + 1;
}

DWORD AttributesOf(const std::string& host) {
  return ::GetFileAttributesW(Widen(host).c_str());
}

bool IsDirectory(DWORD attributes) {
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace

std::string DirectoryOf(const std::string& host) {
  return host.substr(0, LastComponent(host));
}

std::string BaseOf(const std::string& host) {
  return host.substr(LastComponent(host));
}

std::string Join(const std::string& dir, const std::string& name) {
  if (dir.empty() || IsSeparator(dir.back()) || dir.back() == ':') return dir + name;
  return dir + "\\" + name;
}

std::optional<std::string> FindPath(std::string_view dosName) {
  if (dosName.empty() || HasWildcard(dosName)) return std::nullopt;
  std::string host = HostName(dosName);
  if (AttributesOf(host) == INVALID_FILE_ATTRIBUTES) return std::nullopt;
  return host;
}

std::string PathLookedAt(std::string_view dosName) {
  std::string host = HostName(dosName);
  std::wstring wide = Widen(host.empty() ? "." : host);
  wchar_t full[1024];
  DWORD size = ::GetFullPathNameW(wide.c_str(), 1024, full, nullptr);
  if (size == 0 || size >= 1024) return host;
  return Narrow(std::wstring_view(full, size));
}

std::optional<std::string> PathForWrite(std::string_view dosName) {
  if (dosName.empty() || HasWildcard(dosName)) return std::nullopt;
  std::string host = HostName(dosName);
  size_t last = LastComponent(host);
  if (last == host.size()) return std::nullopt;
  std::string dir = host.substr(0, last);
  if (!dir.empty() && !IsDirectory(AttributesOf(dir))) return std::nullopt;
  // An existing file keeps the name it has, in whatever case it was made.
  WIN32_FIND_DATAW found;
  HANDLE search = ::FindFirstFileW(Widen(host).c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    ::FindClose(search);
    return Join(dir, Narrow(found.cFileName));
  }
  return Join(dir, UpperCase(host.substr(last)));
}

Result<std::string, Fault> PathForReading(std::string_view dosName) {
  if (dosName.empty() || HasWildcard(dosName)) {
    return Fail(FaultOfErrno(FaultKind::kFileNotFound, ENOENT));
  }
  std::string host = HostName(dosName);
  // A directory is refused before it is opened: Windows opens none as a file.
  if (IsDirectory(AttributesOf(host))) return Fail(FaultOfErrno(FaultKind::kAccessDenied, EISDIR));
  return host;
}

}  // namespace platform::sys
