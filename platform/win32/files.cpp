// File primitives on Windows: each failure classed by its system error, and worded as the C
// library on Linux words the errno nearest to it, so that a failure reads the same on both; a
// file in use by another program says so, as Linux has no such case to word it.
#include <windows.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/face/sysfiles.h"
#include "platform/win32/winsys.h"

namespace platform::sys {
namespace {

using win32::ErrnoOf;
using win32::Narrow;
using win32::Widen;

HANDLE AsHandle(FileHandle file) {
  return reinterpret_cast<HANDLE>(file);
}

FaultKind KindOf(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
      return FaultKind::kFileNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_BAD_PATHNAME:
    case ERROR_INVALID_NAME:
    case ERROR_INVALID_DRIVE:
    case ERROR_DIRECTORY:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      return FaultKind::kPathNotFound;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
      return FaultKind::kAccessDenied;
    default:
      return FaultKind::kOther;
  }
}

// A refused open, rename or delete, classed by its error.
Fault FaultOf(DWORD error, FaultKind kind) {
  Fault fault = FaultOfErrno(kind, ErrnoOf(error));
  if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION) {
    fault.reason = "Permission denied (in use by another program)";
  }
  return fault;
}

Fault FaultOf(DWORD error) {
  return FaultOf(error, KindOf(error));
}

// The failure of the last call where any failure is a write error.
Failure<Fault> LastWriteFault() {
  return Fail(FaultOfErrno(FaultKind::kOther, ErrnoOf(::GetLastError())));
}

// How long a replacement waits for a program that has the file open: 50 tries 20 ms apart.
constexpr int kReplaceAttempts = 50;
constexpr DWORD kReplacePause = 20;

// True when some program has the file open so that it cannot be replaced now: asking for the
// right to delete it is refused for sharing.
bool InUse(const std::wstring& target) {
  HANDLE h = ::CreateFileW(target.c_str(), DELETE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h != INVALID_HANDLE_VALUE) {
    ::CloseHandle(h);
    // Granted: still in use when other handles stay open on it, which only the rename tells.
    return true;
  }
  return ::GetLastError() == ERROR_SHARING_VIOLATION;
}

}  // namespace

std::string ErrnoReason(int err) {
  return win32::ErrnoText(err);
}

Fault FaultOfErrno(FaultKind kind, int err) {
  return Fault{kind, err, ErrnoReason(err)};
}

int StaleHandleErrno() {
  return win32::kStaleErrno;
}

// DOS's read-only attribute, which Windows keeps: such a file is neither deleted nor replaced.
// The hidden and system attributes carry over to a replacement.
std::optional<FileInfo> Stat(const std::string& hostPath) {
  DWORD attributes = ::GetFileAttributesW(Widen(hostPath).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return std::nullopt;
  FileInfo info;
  bool directory = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  info.type = directory ? FileType::kDirectory : FileType::kRegular;
  info.readOnly = !directory && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
  info.attributes = attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
  return info;
}

Result<FileHandle, Fault> OpenForReading(const std::string& hostPath) {
  // Other programs may read, write, and replace or delete the file while it is read: a node's
  // read never keeps another node's commit out.
  HANDLE h = ::CreateFileW(Widen(hostPath).c_str(), GENERIC_READ,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    DWORD error = ::GetLastError();
    FaultKind kind = KindOf(error);
    // A bad name of the file itself is a file not found; only a missing directory is a path.
    if (kind == FaultKind::kPathNotFound && error != ERROR_PATH_NOT_FOUND) {
      kind = FaultKind::kFileNotFound;
    }
    return Fail(FaultOf(error, kind));
  }
  return reinterpret_cast<FileHandle>(h);
}

// A device (CON, NUL, a COM port) or a pipe of the name is not an ordinary file.
Result<FileInfo, Fault> Inspect(FileHandle file) {
  FileInfo info;
  info.type = ::GetFileType(AsHandle(file)) == FILE_TYPE_DISK ? FileType::kRegular
                                                              : FileType::kOther;
  return info;
}

Result<size_t, Fault> ReadSome(FileHandle file, char* buffer, size_t size) {
  DWORD want = size > 0x10000000 ? 0x10000000 : static_cast<DWORD>(size);
  DWORD read = 0;
  if (::ReadFile(AsHandle(file), buffer, want, &read, nullptr) ||
      ::GetLastError() == ERROR_HANDLE_EOF) {
    return static_cast<size_t>(read);
  }
  return Fail(FaultOfErrno(FaultKind::kOther, ErrnoOf(::GetLastError())));
}

Result<FileHandle, Fault> CreateNew(const std::string& hostPath) {
  HANDLE h = ::CreateFileW(Widen(hostPath).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    DWORD error = ::GetLastError();
    Fault fault = FaultOf(error);
    if (error == ERROR_FILE_EXISTS) fault.kind = FaultKind::kExists;
    return Fail(std::move(fault));
  }
  return reinterpret_cast<FileHandle>(h);
}

Done WriteAll(FileHandle file, std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD part = bytes.size() > 0x10000000 ? 0x10000000 : static_cast<DWORD>(bytes.size());
    DWORD written = 0;
    if (!::WriteFile(AsHandle(file), bytes.data(), part, &written, nullptr)) {
      return LastWriteFault();
    }
    bytes.remove_prefix(written);
  }
  return {};
}

Done Sync(FileHandle file) {
  if (!::FlushFileBuffers(AsHandle(file))) return LastWriteFault();
  return {};
}

Done Close(FileHandle file) {
  if (!::CloseHandle(AsHandle(file))) return LastWriteFault();
  return {};
}

Done CarryModeBits(const FileInfo&, FileHandle) {
  return {};
}

// The hidden and system attributes; a replacement that cannot take them is still made.
void CarryFileAttributes(const FileInfo& old, const std::string& hostPath) {
  if (old.attributes != 0) ::SetFileAttributesW(Widen(hostPath).c_str(), old.attributes);
}

// Write-through: the call returns once the rename is on disk, as a directory's sync does on
// POSIX. A file that some program has open cannot be replaced, even when it lets others
// delete it (as this system's readers do), on Windows as under Wine: such a holder is
// another node or program reading for a moment, and the rename is tried again for a while
// before it counts as refused.
Done Rename(const std::string& from, const std::string& to) {
  std::wstring wideFrom = Widen(from);
  std::wstring wideTo = Widen(to);
  for (int attempt = 0;; ++attempt) {
    if (::MoveFileExW(wideFrom.c_str(), wideTo.c_str(),
                      MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      return {};
    }
    DWORD error = ::GetLastError();
    bool inUse =
        (error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION) && InUse(wideTo);
    if (!inUse || attempt >= kReplaceAttempts) {
      if (inUse) error = ERROR_SHARING_VIOLATION;
      return Fail(FaultOf(error));
    }
    ::Sleep(kReplacePause);
  }
}

// The write-through rename is on disk already.
Done SyncDirectory(const std::string&) {
  return {};
}

Done RemoveFile(const std::string& hostPath) {
  if (!::DeleteFileW(Widen(hostPath).c_str())) return Fail(FaultOf(::GetLastError()));
  return {};
}

std::optional<std::vector<std::string>> ListDirectory(const std::string& dir) {
  WIN32_FIND_DATAW found;
  HANDLE search = ::FindFirstFileW(Widen(Join(dir.empty() ? "." : dir, "*")).c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return std::nullopt;
  std::vector<std::string> names;
  do {
    names.push_back(Narrow(found.cFileName));
  } while (::FindNextFileW(search, &found));
  ::FindClose(search);
  return names;
}

// Windows tells the right to write in a directory only by trying.
std::optional<Done> MayCreateIn(const std::string&) {
  return std::nullopt;
}

std::string MachineName() {
  wchar_t buffer[256] = {};
  DWORD size = 255;
  if (!::GetComputerNameExW(ComputerNameDnsHostname, buffer, &size)) {
    size = 255;
    if (!::GetComputerNameW(buffer, &size)) size = 0;
  }
  return Narrow(std::wstring_view(buffer, size));
}

long ProcessId() {
  return static_cast<long>(::GetCurrentProcessId());
}

bool ProcessRunning(long pid) {
  HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
  if (process == nullptr) return ::GetLastError() != ERROR_INVALID_PARAMETER;
  bool running = ::WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
  ::CloseHandle(process);
  return running;
}

}  // namespace platform::sys
