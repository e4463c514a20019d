// Connections to other programs of this machine on Windows: named pipes, read through one
// overlapped read in flight.
#include <windows.h>

#include "platform/face/syslocal.h"
#include "platform/win32/accounts.h"
#include "platform/win32/winsys.h"

namespace platform::sys {

// The pipe's handle, and its one read in flight with the buffer it fills.
struct LocalLink {
  HANDLE handle = INVALID_HANDLE_VALUE;
  OVERLAPPED readOp{};
  bool reading = false;
  char buffer[16384];

  ~LocalLink() {
    if (reading) {
      CancelIoEx(handle, &readOp);
      DWORD count;
      GetOverlappedResult(handle, &readOp, &count, TRUE);
    }
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    if (readOp.hEvent != nullptr) CloseHandle(readOp.hEvent);
  }
};

void LocalLinkClose::operator()(LocalLink* link) const {
  delete link;
}

bool LocalEndpointsAreFiles() {
  return false;
}

Result<std::vector<std::string>, std::string> LocalEndpointNames(const std::string& dir) {
  std::vector<std::string> names;
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(win32::Widen(dir + "\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    DWORD failure = GetLastError();
    if (failure != ERROR_FILE_NOT_FOUND && failure != ERROR_PATH_NOT_FOUND)
      return Fail(dir + ": " + win32::SystemErrorText(failure));
    return names;
  }
  do {
    names.push_back(win32::Narrow(found.cFileName));
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return names;
}

Result<LocalLinkPtr, NotConnected> ConnectLocal(const std::string& endpoint,
                                                const std::string& trustedDir) {
  LocalLinkPtr pipe(new LocalLink);
  pipe->readOp.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (pipe->readOp.hEvent == nullptr) {
    return Fail(NotConnected{false, win32::SystemErrorText(GetLastError())});
  }
  // At the identification level: the server may learn who connects, and cannot act as them.
  for (int attempt = 0;; ++attempt) {
    pipe->handle = CreateFileW(
        win32::Widen(endpoint).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
        FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr);
    if (pipe->handle != INVALID_HANDLE_VALUE) break;
    DWORD failure = GetLastError();
    // Every instance taken for a moment: the server makes the next one at its next pass.
    if (failure == ERROR_PIPE_BUSY && attempt < 3 &&
        WaitNamedPipeW(win32::Widen(endpoint).c_str(), 2000))
      continue;
    return Fail(NotConnected{failure == ERROR_FILE_NOT_FOUND,
                             endpoint + ": " + win32::SystemErrorText(failure)});
  }
  // Anyone may make a pipe of this name before its server does. The one that answers must run
  // as this program's own user or as the owner of the trusted directory (the monitor's run
  // directory, which the door directory's nodes make and keep as their own, monitorport.h), as
  // a POSIX node's socket stands in a directory that only its user may write: otherwise the
  // sysop's keys would go to a stranger.
  if (!win32::TrustedPipeServer(win32::PipeServerIdentity(pipe->handle), win32::OwnIdentity(),
                                win32::OwnerOf(win32::Widen(trustedDir)))) {
    return Fail(NotConnected{false, endpoint + ": served by a program of another user"});
  }
  return pipe;
}

bool SendAll(LocalLink& link, std::string_view bytes) {
  OVERLAPPED writeOp{};
  writeOp.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (writeOp.hEvent == nullptr) return false;
  bool sent = true;
  size_t at = 0;
  while (at < bytes.size()) {
    DWORD count = 0;
    if ((!WriteFile(link.handle, bytes.data() + at, static_cast<DWORD>(bytes.size() - at),
                    nullptr, &writeOp) &&
         GetLastError() != ERROR_IO_PENDING) ||
        !GetOverlappedResult(link.handle, &writeOp, &count, TRUE) || count == 0) {
      sent = false;
      break;
    }
    at += count;
  }
  CloseHandle(writeOp.hEvent);
  return sent;
}

LocalRead ReadLocal(LocalLink& link, std::string& into) {
  DWORD got = 0;
  if (!link.reading) {
    if (!ReadFile(link.handle, link.buffer, sizeof link.buffer, nullptr, &link.readOp) &&
        GetLastError() != ERROR_IO_PENDING) {
      return LocalRead::kEnded;  // the server has closed the pipe, its last words read
    }
    link.reading = true;
  }
  if (!GetOverlappedResult(link.handle, &link.readOp, &got, FALSE)) {
    if (GetLastError() == ERROR_IO_INCOMPLETE) return LocalRead::kNothingNow;
    link.reading = false;
    return LocalRead::kEnded;
  }
  link.reading = false;
  into.append(link.buffer, got);
  return LocalRead::kGot;
}

bool LocalReadsInFlight() {
  return true;
}

intptr_t LocalWaitHandle(const LocalLink& link) {
  return link.reading ? reinterpret_cast<intptr_t>(link.readOp.hEvent) : -1;
}

}  // namespace platform::sys
