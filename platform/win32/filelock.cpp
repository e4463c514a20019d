// An exclusive LockFileEx lock on a lock file.
//
// Windows locks a range of a file for one handle: a second handle, even in the same process, is
// kept out. The FileLocks of one process on one file therefore share one handle, found by the
// file's identity (volume and file index), with a count; the lock goes with the last of them.
#include <windows.h>

#include <cerrno>
#include <map>
#include <utility>

#include "platform/face/sysfiles.h"
#include "platform/win32/winsys.h"

namespace platform::sys {
namespace {

using win32::ErrnoOf;
using win32::ErrnoText;
using win32::Widen;

HANDLE AsHandle(FileHandle fd) {
  return reinterpret_cast<HANDLE>(fd);
}

struct Identity {
  DWORD volume;
  DWORD indexHigh;
  DWORD indexLow;
  auto operator<=>(const Identity&) const = default;
};

struct Shared {
  HANDLE handle;
  int count;
};

// The locks this process holds, per file. The program is single-threaded, as is every caller
// of the lock.
std::map<Identity, Shared>& HeldLocks() {
  static std::map<Identity, Shared> held;
  return held;
}

// The whole file, however long it grows.
constexpr DWORD kWholeLow = MAXDWORD;
constexpr DWORD kWholeHigh = MAXDWORD;

constexpr size_t kMaxContents = 64 * 1024;

}  // namespace

Result<FileHandle, Fault> OpenLockFile(const std::string& hostPath) {
  std::wstring wide = Widen(hostPath);
  DWORD attributes = ::GetFileAttributesW(wide.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
      (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    return Fail(FaultOfErrno(FaultKind::kAccessDenied, EISDIR));
  }
  // A symbolic link (or junction) of the name is opened as itself, never followed, and refused.
  // Other nodes open the file too while this one waits.
  HANDLE h = ::CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    return Fail(FaultOfErrno(FaultKind::kAccessDenied, ErrnoOf(::GetLastError())));
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(h, &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    ::CloseHandle(h);
    return Fail(Fault{FaultKind::kAccessDenied, 0, "is a symbolic link"});
  }
  if (::GetFileType(h) != FILE_TYPE_DISK ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    ::CloseHandle(h);
    return Fail(Fault{FaultKind::kAccessDenied, 0, "not an ordinary file"});
  }
  return reinterpret_cast<FileHandle>(h);
}

Result<FileHandle, Fault> LockWhole(FileHandle opened) {
  HANDLE h = AsHandle(opened);
  BY_HANDLE_FILE_INFORMATION info{};
  ::GetFileInformationByHandle(h, &info);
  Identity id{info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
  if (auto it = HeldLocks().find(id); it != HeldLocks().end()) {
    ::CloseHandle(h);
    ++it->second.count;
    return reinterpret_cast<FileHandle>(it->second.handle);
  }
  // Waits until the lock is free (the handle is synchronous, so the call blocks).
  OVERLAPPED at{};
  if (!::LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK, 0, kWholeLow, kWholeHigh, &at)) {
    // A file system that keeps no locks answers that it does not support them.
    DWORD error = ::GetLastError();
    ::CloseHandle(h);
    int err = ErrnoOf(error);
    return Fail(FaultOfErrno(FaultKind::kAccessDenied, err == ENOSYS ? ENOLCK : err));
  }
  HeldLocks()[id] = Shared{h, 1};
  return opened;
}

// Not through the process's shared handles: a node number's file is locked once, by the node
// that takes it. Another handle's lock on the range answers ERROR_LOCK_VIOLATION.
Result<std::optional<FileHandle>, Fault> TryLockWhole(FileHandle opened) {
  HANDLE h = AsHandle(opened);
  OVERLAPPED at{};
  if (!::LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, kWholeLow,
                    kWholeHigh, &at)) {
    DWORD error = ::GetLastError();
    ::CloseHandle(h);
    if (error == ERROR_LOCK_VIOLATION) return std::optional<FileHandle>();
    int err = ErrnoOf(error);
    return Fail(FaultOfErrno(FaultKind::kAccessDenied, err == ENOSYS ? ENOLCK : err));
  }
  return std::optional<FileHandle>(opened);
}

// A junction or symbolic link of the name is no run directory.
Done MakeRunDirectory(const std::string& hostPath) {
  std::wstring wide = Widen(hostPath);
  if (!::CreateDirectoryW(wide.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS) {
    return Fail(FaultOfErrno(FaultKind::kPathNotFound, ErrnoOf(::GetLastError())));
  }
  DWORD attributes = ::GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
      (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    return Fail(Fault{FaultKind::kAccessDenied, 0, "not a directory"});
  }
  return {};
}

void Unlock(FileHandle locked, FileHandle) {
  HANDLE h = AsHandle(locked);
  for (auto it = HeldLocks().begin(); it != HeldLocks().end(); ++it) {
    if (it->second.handle != h) continue;
    if (--it->second.count > 0) return;
    HeldLocks().erase(it);
    break;
  }
  OVERLAPPED at{};
  ::UnlockFileEx(h, 0, kWholeLow, kWholeHigh, &at);
  ::CloseHandle(h);
}

// Read through the locking handle itself: the lock keeps every other handle out of the range,
// this process's too. A share's client caches nothing of a range locked this way, so what comes
// back is the file as the last holder left it.
std::optional<std::string> ReadLocked(FileHandle locked, FileHandle&) {
  std::string bytes(kMaxContents, '\0');
  size_t done = 0;
  while (done < kMaxContents) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(done);
    DWORD got = 0;
    if (!::ReadFile(AsHandle(locked), bytes.data() + done,
                    static_cast<DWORD>(kMaxContents - done), &got, &at)) {
      if (::GetLastError() == ERROR_HANDLE_EOF) break;
      return std::nullopt;
    }
    if (got == 0) break;
    done += got;
  }
  bytes.resize(done);
  return bytes;
}

Result<void, int> WriteLocked(FileHandle locked, std::string_view bytes, bool sync) {
  HANDLE h = AsHandle(locked);
  size_t done = 0;
  while (done < bytes.size()) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(done);
    DWORD written = 0;
    if (!::WriteFile(h, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &written,
                     &at)) {
      return Fail(ErrnoOf(::GetLastError()));
    }
    done += written;
  }
  LARGE_INTEGER end;
  end.QuadPart = static_cast<LONGLONG>(bytes.size());
  if (!::SetFilePointerEx(h, end, nullptr, FILE_BEGIN) || !::SetEndOfFile(h)) {
    return Fail(ErrnoOf(::GetLastError()));
  }
  if (sync && !::FlushFileBuffers(h)) return Fail(ErrnoOf(::GetLastError()));
  return {};
}

}  // namespace platform::sys
