// mfmonitor's connections to the nodes' named pipes on Windows (why pipes: monitorport_win32.cpp).
#include "platform/monitor/monitorclient.h"

#include <windows.h>

#include <algorithm>

#include "platform/terminal/terminal.h"
#include "platform/win32/accounts.h"
#include "platform/win32/winsys.h"

namespace platform {

// The pipe's handle, and its one read in flight with the buffer it fills.
struct MonitorClient::Connection {
  HANDLE handle = INVALID_HANDLE_VALUE;
  OVERLAPPED readOp{};
  bool reading = false;
  char buffer[16384];

  ~Connection() {
    if (reading) {
      CancelIoEx(handle, &readOp);
      DWORD count;
      GetOverlappedResult(handle, &readOp, &count, TRUE);
    }
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    if (readOp.hEvent != nullptr) CloseHandle(readOp.hEvent);
  }
};

std::vector<int> MonitorSocketNodes(std::string& error) {
  error.clear();
  std::vector<int> nodes;
  WIN32_FIND_DATAW found;
  HANDLE search =
      FindFirstFileW(win32::Widen(std::string(kMonitorRunDir) + "\\node*.pipe").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    DWORD failure = GetLastError();
    if (failure != ERROR_FILE_NOT_FOUND && failure != ERROR_PATH_NOT_FOUND)
      error = std::string(kMonitorRunDir) + ": " + win32::SystemErrorText(failure);
    return nodes;
  }
  do {
    int node = MonitorNodeOfName(win32::Narrow(found.cFileName), ".pipe");
    if (node > 0) nodes.push_back(node);
  } while (FindNextFileW(search, &found));
  FindClose(search);
  std::sort(nodes.begin(), nodes.end());
  return nodes;
}

MonitorClient::MonitorClient(std::unique_ptr<Connection> connection)
    : connection_(std::move(connection)) {}

std::unique_ptr<MonitorClient> MonitorClient::Connect(int node, Outcome& outcome,
                                                      std::string& error) {
  error.clear();
  const std::string name = MonitorPipeName(".", node);
  auto pipe = std::make_unique<Connection>();
  pipe->readOp.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (pipe->readOp.hEvent == nullptr) {
    outcome = Outcome::kFailed;
    error = win32::SystemErrorText(GetLastError());
    return nullptr;
  }
  // At the identification level: the node may learn who watches it, and cannot act as them.
  for (int attempt = 0;; ++attempt) {
    pipe->handle = CreateFileW(
        win32::Widen(name).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
        FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr);
    if (pipe->handle != INVALID_HANDLE_VALUE) break;
    DWORD failure = GetLastError();
    // Every instance taken for a moment: the node makes the next one at its next pass.
    if (failure == ERROR_PIPE_BUSY && attempt < 3 &&
        WaitNamedPipeW(win32::Widen(name).c_str(), 2000))
      continue;
    outcome = failure == ERROR_FILE_NOT_FOUND ? Outcome::kNotRunning : Outcome::kFailed;
    error = name + ": " + win32::SystemErrorText(failure);
    return nullptr;
  }
  // Anyone may make a pipe of this name before the node does. The one that answers must run
  // as this program's own user or as the owner of the run directory, which the door directory's
  // nodes make and keep as their own (monitorport_win32.cpp), as a POSIX node's socket stands in
  // a directory that only its user may write: otherwise the sysop's keys would go to a stranger.
  if (!win32::TrustedPipeServer(win32::PipeServerIdentity(pipe->handle), win32::OwnIdentity(),
                                win32::OwnerOf(win32::Widen(kMonitorRunDir)))) {
    outcome = Outcome::kFailed;
    error = name + ": served by a program of another user";
    return nullptr;
  }
  outcome = Outcome::kConnected;
  return std::unique_ptr<MonitorClient>(new MonitorClient(std::move(pipe)));
}

MonitorClient::~MonitorClient() = default;

bool MonitorClient::Send(MonitorType type, std::string_view payload) {
  if (sendFailed_) return false;
  std::string bytes = EncodeMonitorMessage(type, payload);
  OVERLAPPED writeOp{};
  writeOp.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (writeOp.hEvent == nullptr) return !(sendFailed_ = true);
  size_t at = 0;
  while (at < bytes.size()) {
    DWORD sent = 0;
    if ((!WriteFile(connection_->handle, bytes.data() + at,
                    static_cast<DWORD>(bytes.size() - at), nullptr, &writeOp) &&
         GetLastError() != ERROR_IO_PENDING) ||
        !GetOverlappedResult(connection_->handle, &writeOp, &sent, TRUE) || sent == 0) {
      // The node has gone or closed on us; what it said before that is still to be read.
      sendFailed_ = true;
      break;
    }
    at += sent;
  }
  CloseHandle(writeOp.hEvent);
  return !sendFailed_;
}

// Takes what the read in flight brought, and every read that ends at once after it, until one
// stays in flight.
void MonitorClient::ReadAvailable() {
  while (!closed_) {
    DWORD got = 0;
    if (!connection_->reading) {
      if (!ReadFile(connection_->handle, connection_->buffer, sizeof connection_->buffer,
                    nullptr, &connection_->readOp) &&
          GetLastError() != ERROR_IO_PENDING) {
        closed_ = true;  // the node has closed the pipe, its last words read
        return;
      }
      connection_->reading = true;
    }
    if (!GetOverlappedResult(connection_->handle, &connection_->readOp, &got, FALSE)) {
      if (GetLastError() == ERROR_IO_INCOMPLETE) return;
      connection_->reading = false;
      closed_ = true;
      return;
    }
    connection_->reading = false;
    in_.Feed(std::string_view(connection_->buffer, got));
    if (in_.Broken()) closed_ = true;
  }
}

void MonitorClient::Wait(Terminal* terminal, int timeoutMs) {
  ReadAvailable();  // a read in flight, whose event the wait watches
  HANDLE handles[2];
  DWORD count = 0;
  if (!closed_ && connection_->reading) handles[count++] = connection_->readOp.hEvent;
  // The console's input handle, signalled while input events wait in it; none until the
  // console is taken over, and while it is lent.
  HANDLE console = terminal != nullptr ? terminal->InputHandle() : nullptr;
  if (console != nullptr) handles[count++] = console;
  DWORD wait = static_cast<DWORD>(std::max(timeoutMs, 0));
  if (count == 0) {
    if (wait > 0) Sleep(wait);
    return;
  }
  DWORD ready = WaitForMultipleObjects(count, handles, FALSE, wait);
  if (ready == WAIT_TIMEOUT || ready == WAIT_FAILED) return;
  ReadAvailable();
  // The console's events are read without waiting, whichever handle woke the wait.
  if (console != nullptr) terminal->Readable();
}

}  // namespace platform
