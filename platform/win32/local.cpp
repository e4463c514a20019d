// Connections to other programs of this machine on Windows: named pipes, read and written through
// overlapped operations in flight, and a server of one whose security lets only its own user and
// the administrators open it, with the marker file that stands for it in its run directory.
//
// Why a named pipe: Windows has Unix-domain sockets only from Windows 10 1803 on, Wine 8 has none
// (socket(AF_UNIX) answers WSAEAFNOSUPPORT), and they carry no peer's identity; a named pipe
// works on every Windows and under Wine, takes a security descriptor, and tells the server who
// its client is. Two things Wine 8 does not do as Windows does are not relied on: it makes a
// second "first instance" of a pipe without complaint, so a running server of the same endpoint
// is found by opening its pipe first; and it cannot list \\.\pipe\, so servers are listed by
// their marker files. Both ways work the same on Windows.
#include <windows.h>
#include <sddl.h>

#include <algorithm>
#include <cstdlib>

#include "platform/face/syslocal.h"
#include "platform/win32/accounts.h"
#include "platform/win32/winsys.h"

namespace platform::sys {

// The pipe's handle, its one read in flight with the buffer it fills, and (on a served link) its
// one write in flight with the bytes it sends. An operation's OVERLAPPED and buffer stay put
// until it has ended: what is in flight is cancelled and waited for before the link goes.
struct LocalLink {
  HANDLE handle = INVALID_HANDLE_VALUE;
  OVERLAPPED readOp{};
  OVERLAPPED writeOp{};
  bool reading = false;
  bool writing = false;
  char buffer[16384];
  std::string sending;  // the bytes of the write in flight

  ~LocalLink() {
    if (reading || writing) {
      CancelIoEx(handle, nullptr);
      DWORD count;
      if (reading) GetOverlappedResult(handle, &readOp, &count, TRUE);
      if (writing) GetOverlappedResult(handle, &writeOp, &count, TRUE);
    }
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    if (readOp.hEvent != nullptr) CloseHandle(readOp.hEvent);
    if (writeOp.hEvent != nullptr) CloseHandle(writeOp.hEvent);
  }
};

void CloseLocalLink(LocalLink* link) {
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

namespace {

// The pipe's buffers each way: a full frame of the screen fits several times.
constexpr DWORD kPipeBuffer = 64 * 1024;

// Whether token's user is user, or the token holds the administrators' group (enabled).
bool TokenAllowed(HANDLE token, const win32::Sid& user) {
  if (win32::SameSid(win32::TokenIdentity(token).user, user)) return true;
  SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
  PSID admins = nullptr;
  if (!AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0,
                                0, 0, 0, 0, &admins))
    return false;
  BOOL member = FALSE;
  bool allowed = CheckTokenMembership(token, admins, &member) && member;
  FreeSid(admins);
  return allowed;
}

}  // namespace

struct LocalServer {
  std::string runDir, markerPath, pipeName;
  std::wstring name;  // the pipe's
  win32::Identity own;
  win32::Sid user;  // the server's own user
  PSECURITY_DESCRIPTOR security = nullptr;
  HANDLE marker = INVALID_HANDLE_VALUE;     // deleted when closed, by us or by Windows at our end
  HANDLE listening = INVALID_HANDLE_VALUE;  // the instance that waits for the next client
  OVERLAPPED connectOp{};
  bool connecting = false;

  LocalServer() { connectOp.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr); }
  ~LocalServer() {
    if (listening != INVALID_HANDLE_VALUE) {
      if (connecting) {
        CancelIoEx(listening, &connectOp);
        DWORD count;
        GetOverlappedResult(listening, &connectOp, &count, TRUE);
      }
      CloseHandle(listening);
    }
    if (connectOp.hEvent != nullptr) CloseHandle(connectOp.hEvent);
    if (marker != INVALID_HANDLE_VALUE) CloseHandle(marker);
    if (security != nullptr) LocalFree(security);
  }

  HANDLE NewInstance(bool first) {
    SECURITY_ATTRIBUTES attributes{sizeof attributes, security, FALSE};
    return CreateNamedPipeW(
        name.c_str(),
        PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | (first ? FILE_FLAG_FIRST_PIPE_INSTANCE : 0),
        PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS,
        PIPE_UNLIMITED_INSTANCES, kPipeBuffer, kPipeBuffer, 0, &attributes);
  }

  // Makes the listening instance wait for a client, unless it already does. True when a client
  // is connected to it now.
  bool Listen() {
    if (connecting) {
      DWORD count;
      if (GetOverlappedResult(listening, &connectOp, &count, FALSE)) {
        connecting = false;
        return true;
      }
      if (GetLastError() == ERROR_IO_INCOMPLETE) return false;
      connecting = false;  // the connection failed: that instance goes, a new one comes
      CloseHandle(listening);
      listening = INVALID_HANDLE_VALUE;
    }
    if (listening == INVALID_HANDLE_VALUE) listening = NewInstance(false);
    if (listening == INVALID_HANDLE_VALUE) return false;  // tried again at the next pass
    if (ConnectNamedPipe(listening, &connectOp)) return true;
    switch (GetLastError()) {
      case ERROR_IO_PENDING:
        connecting = true;
        return false;
      case ERROR_PIPE_CONNECTED:  // a client came between the instance and the call
        return true;
      default:  // one that came and went already, or a broken instance: a fresh one next time
        CloseHandle(listening);
        listening = INVALID_HANDLE_VALUE;
        return false;
    }
  }
};

void CloseLocalServer(LocalServer* server) {
  delete server;
}

Result<LocalServerPtr, std::string> NewLocalServer(const std::string& runDir,
                                                   const std::string& endpoint,
                                                   const std::string& marker) {
  LocalServerPtr server(new LocalServer());
  server->runDir = runDir;
  server->markerPath = marker;
  server->pipeName = endpoint;
  server->name = win32::Widen(endpoint);
  server->own = win32::OwnIdentity();
  server->user = server->own.user;
  if (server->connectOp.hEvent == nullptr || server->user.empty())
    return Fail(win32::SystemErrorText(GetLastError()));
  // Full access for the server's own user and the administrators, none for anyone else; the
  // list is protected, so that nothing is inherited into it. The pipe and the run directory both.
  std::wstring sddl = L"D:P(A;;GA;;;" + win32::SidText(server->user) + L")(A;;GA;;;BA)";
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                            &server->security, nullptr))
    return Fail(win32::SystemErrorText(GetLastError()));
  return server;
}

// The run directory holds the markers by which mfmonitor lists the servers, and its owner is the
// one account whose pipes mfmonitor trusts (ConnectLocal). One that belongs to another user is
// not used, as on POSIX: its owner could have a pipe of ours served by a program of theirs. One
// that is a link is not followed.
Result<void, std::string> HaveLocalRunDirectory(LocalServer& server) {
  const std::string& runDir = server.runDir;
  SECURITY_ATTRIBUTES guarded{sizeof(SECURITY_ATTRIBUTES), server.security, FALSE};
  if (!CreateDirectoryW(win32::Widen(runDir).c_str(), &guarded) &&
      GetLastError() != ERROR_ALREADY_EXISTS)
    return Fail(runDir + ": " + win32::SystemErrorText(GetLastError()));
  DWORD attributes = GetFileAttributesW(win32::Widen(runDir).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY) ||
      (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
    return Fail(runDir + ": not a directory");
  if (!server.own.Is(win32::OwnerOf(win32::Widen(runDir))))
    return Fail(runDir + ": belongs to another user");
  return {};
}

// A server of this endpoint that runs already answers at its pipe.
Result<LocalAnswer, std::string> WhatAnswersLocal(LocalServer& server) {
  HANDLE probe = CreateFileW(server.name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                             OPEN_EXISTING, SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION,
                             nullptr);
  if (probe != INVALID_HANDLE_VALUE || GetLastError() == ERROR_PIPE_BUSY) {
    if (probe != INVALID_HANDLE_VALUE) CloseHandle(probe);
    return LocalAnswer::kRunningServer;
  }
  if (GetLastError() != ERROR_FILE_NOT_FOUND)
    return Fail(server.pipeName + ": " + win32::SystemErrorText(GetLastError()));
  return LocalAnswer::kNothing;
}

Result<void, std::string> ListenLocal(LocalServer& server, int) {
  server.listening = server.NewInstance(true);
  if (server.listening == INVALID_HANDLE_VALUE)
    return Fail(server.pipeName + ": " + win32::SystemErrorText(GetLastError()));
  // The marker replaces one that a server of before left when its machine stopped; Windows
  // deletes it when the server ends, however it ends.
  server.marker = CreateFileW(win32::Widen(server.markerPath).c_str(), GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (server.marker == INVALID_HANDLE_VALUE)
    return Fail(server.markerPath + ": " + win32::SystemErrorText(GetLastError()));
  return {};
}

// The listening instance, once a client is connected to it, becomes that client's link; a new
// instance listens at the next look.
LocalLinkPtr AcceptLocal(LocalServer& server) {
  while (server.Listen()) {
    LocalLinkPtr link(new LocalLink);
    link->handle = server.listening;
    server.listening = INVALID_HANDLE_VALUE;
    link->readOp.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    link->writeOp.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (link->readOp.hEvent != nullptr && link->writeOp.hEvent != nullptr) return link;
  }
  return nullptr;
}

intptr_t LocalServerWaitHandle(const LocalServer& server) {
  return server.connecting ? reinterpret_cast<intptr_t>(server.connectOp.hEvent) : -1;
}

// The pipe's security lets no one else open it, and this says so again for the one who did, as
// the POSIX server asks its peer's user. The client opens the pipe at the identification level,
// enough to ask and no more.
bool LocalPeerTrusted(const LocalServer& server, LocalLink& link, LocalUsersAllowed) {
  if (!ImpersonateNamedPipeClient(link.handle)) return false;
  HANDLE token = nullptr;
  bool opened = OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token);
  // Going on as the client would be far worse than stopping.
  if (!RevertToSelf()) std::abort();
  if (!opened) return false;
  bool allowed = TokenAllowed(token, server.user);
  CloseHandle(token);
  return allowed;
}

const char* LocalSuperuser() {
  return "an administrator";
}

void WatchLocalLink(LocalLink& link, bool input, bool output, std::vector<Waited>& entries) {
  if (input) {
    // A link without a read in flight (one pass read its most) has one started at once: the
    // wait returns for it.
    if (!link.reading) SetEvent(link.readOp.hEvent);
    entries.push_back(Waited{reinterpret_cast<intptr_t>(link.readOp.hEvent), true});
  }
  if (output && link.writing)
    entries.push_back(Waited{reinterpret_cast<intptr_t>(link.writeOp.hEvent), true});
}

LocalSend SendLocal(LocalLink& link, std::string_view pending) {
  LocalSend result;
  if (link.writing) {
    DWORD sent = 0;
    if (!GetOverlappedResult(link.handle, &link.writeOp, &sent, FALSE)) {
      if (GetLastError() == ERROR_IO_INCOMPLETE) {
        result.full = true;  // the pipe is full: its event wakes the wait
      } else {
        link.writing = false;
        result.failed = true;
      }
      return result;
    }
    link.writing = false;
    result.sent = sent;
    return result;
  }
  // A copy: pending may grow while the write is in flight.
  link.sending.assign(pending.substr(0, size_t{1} << 20));
  if (!WriteFile(link.handle, link.sending.data(), static_cast<DWORD>(link.sending.size()),
                 nullptr, &link.writeOp) &&
      GetLastError() != ERROR_IO_PENDING) {
    result.failed = true;
    return result;
  }
  link.writing = true;
  return result;
}

// A node's pipe goes with it: there is nothing to hold.
int HoldLocalServer(const std::string&) {
  return -1;
}

bool LocalServerGone(int& fd) {
  fd = -1;
  return true;
}

void CloseLocalHold(int& fd) {
  fd = -1;
}

}  // namespace platform::sys
