// Where a directory lies, on Windows: its identity as the file system resolves it. Windows keeps
// no mount table of this kind (a share's locks are the server's), nor does it tell the current
// directory of another program.
#include "platform/face/sysmounts.h"

#include <windows.h>

#include <vector>

#include "platform/win32/winsys.h"

namespace platform::sys {

std::optional<std::string> RealPath(std::string_view dir) {
  return std::string(dir);
}

std::u16string DirectoryIdentity(std::string_view dir) {
  const std::wstring wide = win32::Widen(dir.empty() ? "." : dir);
  std::vector<wchar_t> buffer(32768);
  std::wstring path;
  HANDLE handle = CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle != INVALID_HANDLE_VALUE) {
    DWORD length = GetFinalPathNameByHandleW(handle, buffer.data(),
                                             static_cast<DWORD>(buffer.size()), 0);
    if (length > 0 && length < buffer.size()) path.assign(buffer.data(), length);
    CloseHandle(handle);
  }
  if (path.empty()) {
    DWORD length =
        GetFullPathNameW(wide.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
    path = length > 0 && length < buffer.size() ? std::wstring(buffer.data(), length) : wide;
  }
  while (path.size() > 1 && (path.back() == L'\\' || path.back() == L'/')) path.pop_back();
  CharUpperBuffW(path.data(), static_cast<DWORD>(path.size()));
  return std::u16string(path.begin(), path.end());
}

std::optional<std::string> MountTable() {
  return std::nullopt;
}

std::vector<long> OtherProgramsNamed(std::string_view) {
  return {};
}

std::string WorkingDirectoryOf(long) {
  return "";
}

}  // namespace platform::sys
