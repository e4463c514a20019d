// DOS file services on Windows: DOS paths taken natively (the file system already finds names
// without regard to case), reading with other programs let in, atomic whole-file writes through
// a flushed temporary and a write-through rename, and deletes, with DOS error codes and the
// same reasons as on Linux.
#include "platform/dos/files.h"

#include <windows.h>
#undef DeleteFile  // the system's macro for DeleteFileW; ours is platform::DeleteFile

#include <atomic>
#include <cerrno>
#include <map>
#include <string>
#include <vector>

#include "platform/ascii.h"
#include "platform/dos/files_shared.h"
#include "platform/program.h"
#include "platform/win32/winsys.h"

namespace platform {
namespace {

using files_detail::Failed;
using win32::ErrnoOf;
using win32::ErrnoText;
using win32::Narrow;
using win32::Widen;

HANDLE AsHandle(intptr_t fd) {
  return reinterpret_cast<HANDLE>(fd);
}

bool IsSeparator(char c) {
  return c == '\\' || c == '/';
}

// The name with "/" turned into the system's "\"; a drive letter stays, naming its drive.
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

std::string DirectoryOf(const std::string& host) {
  return host.substr(0, LastComponent(host));
}

std::string Join(const std::string& dir, const std::string& name) {
  if (dir.empty() || IsSeparator(dir.back()) || dir.back() == ':') return dir + name;
  return dir + "\\" + name;
}

DWORD AttributesOf(const std::string& host) {
  return ::GetFileAttributesW(Widen(host).c_str());
}

bool IsDirectory(DWORD attributes) {
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// DOS's read-only attribute, which Windows keeps: such a file is neither deleted nor replaced.
bool IsReadOnly(DWORD attributes) {
  return attributes != INVALID_FILE_ATTRIBUTES && !IsDirectory(attributes) &&
         (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

IoError FailedWithErrno(IoError code, std::string_view dosName, int err) {
  return Failed(code, dosName, ErrnoText(err));
}

// A refused open or write: the file in use by another program says so, as Linux has no such
// case to word it.
IoError FailedWithWindowsError(IoError code, std::string_view dosName, DWORD error) {
  if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION) {
    return Failed(code, dosName, "Permission denied (in use by another program)");
  }
  return FailedWithErrno(code, dosName, ErrnoOf(error));
}

IoError OpenErrorCode(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
      return kFileNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_BAD_PATHNAME:
    case ERROR_INVALID_NAME:
    case ERROR_INVALID_DRIVE:
    case ERROR_DIRECTORY:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      return kPathNotFound;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
      return kAccessDenied;
    default:
      return kWriteError;
  }
}

bool WriteAll(HANDLE h, std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD part = bytes.size() > 0x10000000 ? 0x10000000 : static_cast<DWORD>(bytes.size());
    DWORD written = 0;
    if (!::WriteFile(h, bytes.data(), part, &written, nullptr)) return false;
    bytes.remove_prefix(written);
  }
  return true;
}

// This machine's name as it stands in temporary files' names, so that writers on other machines
// sharing the directory are told apart from this one's.
const std::string& ThisHost() {
  static const std::string name = [] {
    wchar_t buffer[256] = {};
    DWORD size = 255;
    if (!::GetComputerNameExW(ComputerNameDnsHostname, buffer, &size)) {
      size = 255;
      if (!::GetComputerNameW(buffer, &size)) size = 0;
    }
    return files_detail::HostNameForFiles(Narrow(std::wstring_view(buffer, size)));
  }();
  return name;
}

bool ProcessRunning(long pid) {
  HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
  if (process == nullptr) return ::GetLastError() != ERROR_INVALID_PARAMETER;
  bool running = ::WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
  ::CloseHandle(process);
  return running;
}

// Removes the temporaries of the file base (of any file when base is empty) that writers of this machine left in dir when they
// died before their rename. A running writer's own, those of other machines and those of other
// files stay: a commit's temporaries wait, past its writer's end, for the next holder of the lock
// to put them in place.
void RemoveStaleTemporaries(const std::string& dir, const std::string& base) {
  WIN32_FIND_DATAW found;
  HANDLE search = ::FindFirstFileW(Widen(Join(dir.empty() ? "." : dir, "*")).c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  std::vector<std::string> stale;
  const long self = static_cast<long>(::GetCurrentProcessId());
  do {
    std::string name = Narrow(found.cFileName);
    if (!base.empty() && !files_detail::TemporaryOf(name, base)) continue;
    long pid = files_detail::TemporaryWriter(name, ThisHost());
    if (pid > 0 && pid != self && !ProcessRunning(pid)) stale.push_back(name);
  } while (::FindNextFileW(search, &found));
  ::FindClose(search);
  for (const std::string& name : stale) ::DeleteFileW(Widen(Join(dir, name)).c_str());
}

// Creates a temporary file beside target, under a name no other writer can be using. Returns
// its handle and sets tempPath, or INVALID_HANDLE_VALUE with the error in GetLastError.
HANDLE CreateTemporary(const std::string& target, std::string& tempPath) {
  static std::atomic<unsigned> counter{0};
  std::string dir = DirectoryOf(target);
  std::string stem = files_detail::TemporaryStem(target.substr(LastComponent(target)), ThisHost(),
                                                 ::GetCurrentProcessId());
  for (;;) {
    tempPath = Join(dir, stem + std::to_string(counter++) + ".tmp");
    HANDLE h = ::CreateFileW(Widen(tempPath).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE || ::GetLastError() != ERROR_FILE_EXISTS) return h;
  }
}

// How long a replacement waits for a program that has the file open: 50 tries 20 ms apart.
constexpr int kReplaceAttempts = 50;
constexpr DWORD kReplacePause = 20;

// True when some program has the file open so that it cannot be replaced now: asking for the
// right to delete it is refused for sharing.
bool InUse(const std::wstring& target) {
  HANDLE h = ::CreateFileW(target.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h != INVALID_HANDLE_VALUE) {
    ::CloseHandle(h);
    // Granted: still in use when other handles stay open on it, which only the rename tells.
    return true;
  }
  return ::GetLastError() == ERROR_SHARING_VIOLATION;
}

}  // namespace

const int kStaleHandleError = win32::kStaleErrno;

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

FileReader::~FileReader() {
  if (fd_ != -1) ::CloseHandle(AsHandle(fd_));
}

IoError FileReader::Open(std::string_view dosName) {
  sysError_ = 0;
  IoError code = OpenFile(dosName);
  if (code != kOk && sysError_ == 0) sysError_ = code == kAccessDenied ? EACCES : ENOENT;
  return code;
}

IoError FileReader::OpenFile(std::string_view dosName) {
  NoteFailure(kOk, "");
  if (fd_ != -1) ::CloseHandle(AsHandle(fd_));
  fd_ = -1;
  name_ = std::string(dosName);
  if (dosName.empty() || HasWildcard(dosName)) {
    return FailedWithErrno(kFileNotFound, dosName, ENOENT);
  }
  std::string host = HostName(dosName);
  if (IsDirectory(AttributesOf(host))) return FailedWithErrno(kAccessDenied, dosName, EISDIR);
  // Other programs may read, write, and replace or delete the file while it is read: a node's
  // read never keeps another node's commit out.
  HANDLE h = ::CreateFileW(Widen(host).c_str(), GENERIC_READ,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    // A file that cannot be opened, for whatever reason, is refused, never a read error: the
    // callers tell "cannot open" (a message) from "failed while reading" (a run-time error).
    DWORD error = ::GetLastError();
    sysError_ = ErrnoOf(error);
    IoError code = OpenErrorCode(error);
    if (code == kPathNotFound && error != ERROR_PATH_NOT_FOUND) code = kFileNotFound;
    return FailedWithWindowsError(code == kWriteError ? kAccessDenied : code, dosName, error);
  }
  // A device (CON, NUL, a COM port) or a pipe of the name is not an ordinary file.
  if (::GetFileType(h) != FILE_TYPE_DISK) {
    ::CloseHandle(h);
    return Failed(kAccessDenied, dosName, "not an ordinary file");
  }
  fd_ = reinterpret_cast<intptr_t>(h);
  return kOk;
}

IoError FileReader::Read(std::string& bytes, size_t maxBytes) {
  bytes.clear();
  if (fd_ == -1) {
    sysError_ = EBADF;
    return FailedWithErrno(kNotOpenForReading, name_, EBADF);
  }
  DWORD want = maxBytes > 0x10000000 ? 0x10000000 : static_cast<DWORD>(maxBytes);
  bytes.resize(want);
  DWORD got = 0;
  if (::ReadFile(AsHandle(fd_), bytes.data(), want, &got, nullptr) ||
      ::GetLastError() == ERROR_HANDLE_EOF) {
    bytes.resize(got);
    sysError_ = 0;
    return kOk;
  }
  sysError_ = ErrnoOf(::GetLastError());
  bytes.clear();
  return FailedWithErrno(kReadError, name_, sysError_);
}

IoError StageWholeFile(std::string_view dosName, std::string_view bytes, std::string& temporary) {
  NoteFailure(kOk, "");
  temporary.clear();
  std::optional<std::string> target = PathForWrite(dosName);
  if (!target) return FailedWithErrno(kPathNotFound, dosName, ENOENT);

  DWORD old = AttributesOf(*target);
  bool replacing = old != INVALID_FILE_ATTRIBUTES;
  if (IsDirectory(old)) return FailedWithErrno(kAccessDenied, dosName, EISDIR);
  if (IsReadOnly(old)) return Failed(kAccessDenied, dosName, "read-only file");

  std::string dir = DirectoryOf(*target);
  RemoveStaleTemporaries(dir, target->substr(LastComponent(*target)));
  std::string temp;
  HANDLE h = CreateTemporary(*target, temp);
  if (h == INVALID_HANDLE_VALUE) {
    DWORD error = ::GetLastError();
    return FailedWithWindowsError(OpenErrorCode(error), dosName, error);
  }
  DWORD error = 0;
  bool ok = WriteAll(h, bytes) && ::FlushFileBuffers(h);
  if (!ok) error = ::GetLastError();
  if (!::CloseHandle(h) && ok) {
    ok = false;
    error = ::GetLastError();
  }
  std::wstring wideTemp = Widen(temp);
  if (!ok) {
    ::DeleteFileW(wideTemp.c_str());
    return FailedWithErrno(kWriteError, dosName, ErrnoOf(error));
  }
  // The old file's hidden and system attributes carry over to its replacement.
  if (replacing && (old & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) != 0) {
    ::SetFileAttributesW(wideTemp.c_str(), old & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
  }
  temporary = temp.substr(LastComponent(temp));
  return kOk;
}

IoError PutStagedFile(std::string_view dosName, const std::string& temporary) {
  NoteFailure(kOk, "");
  std::optional<std::string> target = PathForWrite(dosName);
  if (!target) return FailedWithErrno(kPathNotFound, dosName, ENOENT);
  std::wstring wideTemp = Widen(Join(DirectoryOf(*target), temporary));
  // Write-through: the call returns once the rename is on disk, as a directory's sync does on
  // POSIX. A file that some program has open cannot be replaced, even when it lets others
  // delete it (as this system's readers do), on Windows as under Wine: such a holder is
  // another node or program reading for a moment, and the rename is tried again for a while
  // before the write counts as refused.
  std::wstring wideTarget = Widen(*target);
  for (int attempt = 0;; ++attempt) {
    if (::MoveFileExW(wideTemp.c_str(), wideTarget.c_str(),
                      MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      return kOk;
    }
    DWORD error = ::GetLastError();
    bool inUse = (error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION) && InUse(wideTarget);
    if (!inUse || attempt >= kReplaceAttempts) {
      if (inUse) error = ERROR_SHARING_VIOLATION;
      return FailedWithWindowsError(OpenErrorCode(error), dosName, error);
    }
    ::Sleep(kReplacePause);
  }
}

void DropStagedFile(std::string_view dosName, const std::string& temporary) {
  std::optional<std::string> target = PathForWrite(dosName);
  if (target) ::DeleteFileW(Widen(Join(DirectoryOf(*target), temporary)).c_str());
}

void RemoveDeadWritersTemporaries(std::string_view dosName) {
  if (std::optional<std::string> target = PathForWrite(dosName)) {
    RemoveStaleTemporaries(DirectoryOf(*target), "");
  }
}

std::vector<std::pair<std::string, std::string>> TemporariesBeside(
    const std::vector<std::string>& dosNames) {
  std::vector<std::pair<std::string, std::string>> found;
  // Per directory, the files of these names in it: each directory is listed once.
  std::map<std::string, std::vector<std::pair<std::string, std::string>>> byDirectory;
  for (const std::string& name : dosNames) {
    if (std::optional<std::string> target = PathForWrite(name)) {
      byDirectory[DirectoryOf(*target)].emplace_back(name, target->substr(LastComponent(*target)));
    }
  }
  for (const auto& [dir, files] : byDirectory) {
    WIN32_FIND_DATAW entry;
    HANDLE search = ::FindFirstFileW(Widen(Join(dir.empty() ? "." : dir, "*")).c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) continue;
    do {
      std::string entryName = Narrow(entry.cFileName);
      for (const auto& [name, base] : files) {
        if (files_detail::TemporaryOf(entryName, base)) found.emplace_back(name, entryName);
      }
    } while (::FindNextFileW(search, &entry));
    ::FindClose(search);
  }
  return found;
}

IoError WriteWholeFile(std::string_view dosName, std::string_view bytes) {
  std::string temporary;
  if (IoError error = StageWholeFile(dosName, bytes, temporary); error != kOk) return error;
  IoError error = PutStagedFile(dosName, temporary);
  if (error == kOk) return kOk;
  DropStagedFile(dosName, temporary);
  // The temporary was there a moment ago: a rename that finds no file is a failed write.
  return error == kFileNotFound ? FailedWithErrno(kWriteError, dosName, ENOENT) : error;
}

IoError CheckChangeable(std::string_view dosName) {
  NoteFailure(kOk, "");
  std::optional<std::string> target = PathForWrite(dosName);
  if (!target) return FailedWithErrno(kPathNotFound, dosName, ENOENT);
  DWORD attributes = AttributesOf(*target);
  if (IsDirectory(attributes)) return FailedWithErrno(kAccessDenied, dosName, EISDIR);
  if (IsReadOnly(attributes)) return Failed(kAccessDenied, dosName, "read-only file");
  // Windows tells the right to write in a directory only by trying: a temporary such as the
  // replacement's is made there and removed again.
  std::string temp;
  HANDLE h = CreateTemporary(*target, temp);
  if (h == INVALID_HANDLE_VALUE) {
    DWORD error = ::GetLastError();
    IoError code = OpenErrorCode(error);
    return FailedWithWindowsError(code == kPathNotFound ? kPathNotFound : kAccessDenied, dosName,
                                  error);
  }
  ::CloseHandle(h);
  ::DeleteFileW(Widen(temp).c_str());
  return kOk;
}

IoError DeleteFile(std::string_view dosName) {
  NoteFailure(kOk, "");
  std::optional<std::string> host = FindPath(dosName);
  if (!host) return FailedWithErrno(kFileNotFound, dosName, ENOENT);
  DWORD attributes = AttributesOf(*host);
  if (IsDirectory(attributes)) return FailedWithErrno(kAccessDenied, dosName, EISDIR);
  if (IsReadOnly(attributes)) return Failed(kAccessDenied, dosName, "read-only file");
  if (::DeleteFileW(Widen(*host).c_str())) return kOk;
  DWORD error = ::GetLastError();
  return FailedWithWindowsError(error == ERROR_FILE_NOT_FOUND ? kFileNotFound : kAccessDenied,
                                dosName, error);
}

}  // namespace platform
