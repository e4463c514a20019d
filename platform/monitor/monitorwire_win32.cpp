// Where a node's monitor pipe is found on Windows: named pipes share one name space for the
// whole machine, so a pipe's name carries the door directory's identity beside the node's
// number, and both the node and mfmonitor make it from the directory alone.
#include "platform/monitor/monitorwire.h"

#include <windows.h>

#include <cstdio>
#include <vector>

#include "platform/win32/winsys.h"

namespace platform {

namespace {

// The directory's full path as the file system resolves it (links and 8.3 names followed), in
// upper case since Windows matches names without regard to case; its full path as written when
// it cannot be opened.
std::wstring DirectoryIdentity(const std::string& dir) {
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
  return path;
}

}  // namespace

std::string MonitorPipeName(const std::string& dir, int node) {
  // FNV-1a over the identity's UTF-16 units: the name stays short whatever the path's length.
  uint64_t hash = 0xcbf29ce484222325ull;
  for (wchar_t unit : DirectoryIdentity(dir)) {
    for (int shift = 0; shift < 16; shift += 8) {
      hash ^= (static_cast<uint16_t>(unit) >> shift) & 0xFF;
      hash *= 0x100000001b3ull;
    }
  }
  char name[96];
  std::snprintf(name, sizeof name, "\\\\.\\pipe\\moonflip-%016llx-node%d",
                static_cast<unsigned long long>(hash), node);
  return name;
}

std::string MonitorMarkerPath(int node) {
  return std::string(kMonitorRunDir) + "\\node" + std::to_string(node) + ".pipe";
}

}  // namespace platform
