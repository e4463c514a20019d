// A node's monitor port on Windows: a named pipe of the node's own, whose security lets only the
// node's user and the administrators open it, its connections' reads and writes as overlapped
// operations whose events the machine's one wait watches, and the marker file by which
// mfmonitor lists the node.
//
// Why a named pipe: Windows has Unix-domain sockets only from Windows 10 1803 on, Wine 8 has none
// (socket(AF_UNIX) answers WSAEAFNOSUPPORT), and they carry no peer's identity; a named pipe
// works on every Windows and under Wine, takes a security descriptor, and tells the server who
// its client is. Two things Wine 8 does not do as Windows does are not relied on: it makes a
// second "first instance" of a pipe without complaint, so a running node of the same number is
// found by opening its pipe first; and it cannot list \\.\pipe\, so the nodes are listed by
// their marker files. Both ways work the same on Windows.
#include "platform/monitor/monitorport.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <sddl.h>

#include <algorithm>
#include <cstdlib>
#include <map>

#include "platform/win32/accounts.h"
#include "platform/win32/winsys.h"

namespace platform {

namespace {

// What one pass reads from one connection at most, so that a flood cannot hold the node.
constexpr size_t kMaxReadPerPass = 64 * 1024;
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

// Whether the client of a connected instance runs as the node's own user or as an
// administrator: the pipe's security lets no one else open it, and this says so again for
// the one who did, as the POSIX port asks its peer's user. The client opens the pipe at the
// identification level, enough to ask and no more.
bool ClientAllowed(HANDLE pipe, const win32::Sid& user) {
  if (!ImpersonateNamedPipeClient(pipe)) return false;
  HANDLE token = nullptr;
  bool opened = OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token);
  // Going on as the client would be far worse than stopping.
  if (!RevertToSelf()) std::abort();
  if (!opened) return false;
  bool allowed = TokenAllowed(token, user);
  CloseHandle(token);
  return allowed;
}

// One connection's pipe instance, its descriptor, and its read and write in flight. An
// operation's OVERLAPPED and buffer stay put until it has ended: the connection is held by
// pointer and cancelled and waited for before it goes.
struct Connection {
  HANDLE pipe = INVALID_HANDLE_VALUE;
  OVERLAPPED readOp{};
  OVERLAPPED writeOp{};
  bool reading = false;
  bool writing = false;
  char buffer[4096];
  std::string sending;  // the bytes of the write in flight, the head of the client's out

  Connection() {
    readOp.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    writeOp.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  }
  bool Usable() const { return readOp.hEvent != nullptr && writeOp.hEvent != nullptr; }
  // Cancels what is in flight and waits until it has ended.
  void Stop() {
    if (!reading && !writing) return;
    CancelIoEx(pipe, nullptr);
    DWORD count;
    if (reading) GetOverlappedResult(pipe, &readOp, &count, TRUE);
    if (writing) GetOverlappedResult(pipe, &writeOp, &count, TRUE);
    reading = writing = false;
  }
  ~Connection() {
    if (readOp.hEvent != nullptr) CloseHandle(readOp.hEvent);
    if (writeOp.hEvent != nullptr) CloseHandle(writeOp.hEvent);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
};

}  // namespace

struct MonitorPort::Endpoint {
  std::string runDir, markerPath, pipeName;
  std::wstring name;  // the pipe's
  win32::Identity own;
  win32::Sid user;  // the node's own user
  PSECURITY_DESCRIPTOR security = nullptr;
  HANDLE marker = INVALID_HANDLE_VALUE;     // deleted when closed, by us or by Windows at our end
  HANDLE listening = INVALID_HANDLE_VALUE;  // the instance that waits for the next client
  OVERLAPPED connectOp{};
  bool connecting = false;
  std::map<int, std::unique_ptr<Connection>> connections;  // by the client's descriptor

  Endpoint() { connectOp.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr); }
  ~Endpoint() {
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
    if (listening == INVALID_HANDLE_VALUE) return false;  // tried again at the next service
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

int MonitorPort::ConnectToHolder(const std::string&, int) {
  return -1;
}

bool MonitorPort::HolderGone(int& fd) {
  fd = -1;
  return true;
}

void MonitorPort::CloseHolder(int& fd) {
  fd = -1;
}

MonitorPort::EndpointPtr MonitorPort::NewEndpoint(const std::string& dir, int node,
                                                  std::string& why) {
  auto in = [&dir](const std::string& name) { return dir == "." ? name : dir + "\\" + name; };
  EndpointPtr endpoint(new Endpoint());
  endpoint->runDir = in(kMonitorRunDir);
  endpoint->markerPath = in(MonitorMarkerPath(node));
  endpoint->pipeName = MonitorPipeName(dir, node);
  endpoint->name = win32::Widen(endpoint->pipeName);
  const win32::Identity own = win32::OwnIdentity();
  endpoint->own = own;
  endpoint->user = own.user;
  if (endpoint->connectOp.hEvent == nullptr || endpoint->user.empty()) {
    why = win32::SystemErrorText(GetLastError());
    return nullptr;
  }
  // Full access for the node's own user and the administrators, none for anyone else; the list
  // is protected, so that nothing is inherited into it. The pipe and the run directory both.
  std::wstring sddl = L"D:P(A;;GA;;;" + win32::SidText(endpoint->user) + L")(A;;GA;;;BA)";
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                            &endpoint->security, nullptr)) {
    why = win32::SystemErrorText(GetLastError());
    return nullptr;
  }
  return endpoint;
}

// The run directory holds the markers by which mfmonitor lists the nodes, and its owner is the
// one account whose pipes mfmonitor trusts (platform/win32/local.cpp). One that belongs to
// another user is not used, as on POSIX: its owner could have a pipe of ours served by a program
// of theirs. One that is a link is not followed.
bool MonitorPort::HaveRunDirectory(Endpoint& endpoint, std::string& why) {
  const std::string& runDir = endpoint.runDir;
  SECURITY_ATTRIBUTES guarded{sizeof(SECURITY_ATTRIBUTES), endpoint.security, FALSE};
  if (!CreateDirectoryW(win32::Widen(runDir).c_str(), &guarded) &&
      GetLastError() != ERROR_ALREADY_EXISTS) {
    why = runDir + ": " + win32::SystemErrorText(GetLastError());
    return false;
  }
  DWORD attributes = GetFileAttributesW(win32::Widen(runDir).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY) ||
      (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    why = runDir + ": not a directory";
    return false;
  }
  if (!endpoint.own.Is(win32::OwnerOf(win32::Widen(runDir)))) {
    why = runDir + ": belongs to another user";
    return false;
  }
  return true;
}

// A node of this number that runs already answers at its pipe.
MonitorPort::Found MonitorPort::WhatAnswers(Endpoint& endpoint, std::string& why) {
  HANDLE probe = CreateFileW(endpoint.name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                             OPEN_EXISTING, SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION,
                             nullptr);
  if (probe != INVALID_HANDLE_VALUE || GetLastError() == ERROR_PIPE_BUSY) {
    if (probe != INVALID_HANDLE_VALUE) CloseHandle(probe);
    why = endpoint.pipeName;
    return Found::kRunningNode;
  }
  if (GetLastError() != ERROR_FILE_NOT_FOUND) {
    why = endpoint.pipeName + ": " + win32::SystemErrorText(GetLastError());
    return Found::kError;
  }
  return Found::kNothing;
}

bool MonitorPort::StartListening(Endpoint& endpoint, std::string& why) {
  endpoint.listening = endpoint.NewInstance(true);
  if (endpoint.listening == INVALID_HANDLE_VALUE) {
    why = endpoint.pipeName + ": " + win32::SystemErrorText(GetLastError());
    return false;
  }
  // The marker replaces one that a node of before left when its machine stopped; Windows
  // deletes it when the node ends, however it ends.
  endpoint.marker = CreateFileW(win32::Widen(endpoint.markerPath).c_str(), GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (endpoint.marker == INVALID_HANDLE_VALUE) {
    why = endpoint.markerPath + ": " + win32::SystemErrorText(GetLastError());
    return false;
  }
  return true;
}

void MonitorPort::EndpointDeleter::operator()(Endpoint* endpoint) const {
  delete endpoint;
}

void MonitorPort::FirstService() {
  if (endpoint_->Listen()) Accept();
}

MonitorPort::MonitorPort(EndpointPtr endpoint, int node, const TextScreen& screen,
                         std::function<NodeStatus()> status)
    : endpoint_(std::move(endpoint)), node_(node), screen_(screen), status_(std::move(status)) {}

MonitorPort::~MonitorPort() {
  for (auto& client : clients_) {
    Write(*client);  // the last frame, as far as the pipe takes it at once
    Drop(*client);
  }
}

void MonitorPort::WatchEvents(std::vector<void*>& handles) {
  if (endpoint_->connecting) handles.push_back(endpoint_->connectOp.hEvent);
  for (const auto& client : clients_) {
    if (client->fd < 0) continue;
    Connection& connection = *endpoint_->connections.at(client->fd);
    if (!client->closing) {
      // A connection without a read in flight (one pass read its most) has one started at
      // once: the wait returns for it.
      if (!connection.reading) SetEvent(connection.readOp.hEvent);
      handles.push_back(connection.readOp.hEvent);
    }
    if (connection.writing) handles.push_back(connection.writeOp.hEvent);
  }
}

void MonitorPort::Watch(std::vector<sys::Waited>& entries) {
  std::vector<void*> handles;
  WatchEvents(handles);
  for (void* handle : handles)
    entries.push_back(sys::Waited{reinterpret_cast<intptr_t>(handle), true});
}

// The port looks at each of its operations itself.
void MonitorPort::Service(const sys::Waited*, size_t) {
  ServiceEvents();
}

void MonitorPort::ServiceEvents() {
  // By index: Accept adds clients, and a read may drop one.
  for (size_t i = 0; i < clients_.size(); ++i) {
    Client& client = *clients_[i];
    if (client.fd >= 0 && !client.closing) Read(client);
    if (client.fd >= 0) Write(client);
  }
  Accept();
  Render();  // a new monitor's first frame, or what waited while its pipe was full
  Sweep();
}

void MonitorPort::Accept() {
  // A few rounds at most: each takes one client, and a flood of them waits for the next pass.
  for (size_t round = 0; round <= kMaxMonitorClients && endpoint_->Listen(); ++round) {
    HANDLE pipe = endpoint_->listening;
    endpoint_->listening = INVALID_HANDLE_VALUE;
    auto connection = std::make_unique<Connection>();
    int fd = connection->Usable()
                 ? _open_osfhandle(reinterpret_cast<intptr_t>(pipe), _O_RDWR | _O_BINARY)
                 : -1;
    if (fd < 0) {
      CloseHandle(pipe);
      continue;
    }
    connection->pipe = pipe;
    endpoint_->connections[fd] = std::move(connection);
    auto client = std::make_unique<Client>();
    client->fd = fd;
    Client& added = *client;
    clients_.push_back(std::move(client));
    if (!ClientAllowed(pipe, endpoint_->user)) {
      Refuse(added,
             "Only the node's own user or an administrator may watch node " +
                 std::to_string(node_) + ".");
    } else {
      Read(added);
    }
    DropOldestWaiting();
  }
}

void MonitorPort::Read(Client& client) {
  size_t taken = 0;
  // The rounds are bounded too: a peer could send empty writes without end.
  for (int round = 0; client.fd >= 0 && taken < kMaxReadPerPass && round < 64; ++round) {
    Connection& c = *endpoint_->connections.at(client.fd);
    DWORD got = 0;
    if (!c.reading) {
      // ReadFile resets the event; a read that ends at once is taken below all the same.
      if (!ReadFile(c.pipe, c.buffer, sizeof c.buffer, nullptr, &c.readOp) &&
          GetLastError() != ERROR_IO_PENDING) {
        Drop(client);  // the peer has gone
        return;
      }
      c.reading = true;
    }
    if (!GetOverlappedResult(c.pipe, &c.readOp, &got, FALSE)) {
      if (GetLastError() == ERROR_IO_INCOMPLETE) return;  // in flight: its event wakes the wait
      c.reading = false;
      Drop(client);
      return;
    }
    c.reading = false;
    taken += got;
    Take(client, std::string_view(c.buffer, got));
  }
}

void MonitorPort::Write(Client& client) {
  while (client.fd >= 0) {
    Connection& c = *endpoint_->connections.at(client.fd);
    if (c.writing) {
      DWORD sent = 0;
      if (!GetOverlappedResult(c.pipe, &c.writeOp, &sent, FALSE)) {
        if (GetLastError() == ERROR_IO_INCOMPLETE) return;  // the pipe is full: its event wakes
        c.writing = false;
        Drop(client);
        return;
      }
      c.writing = false;
      client.out.erase(0, sent);
      client.shellAskedUntil -= std::min(client.shellAskedUntil, static_cast<size_t>(sent));
    }
    if (client.out.empty()) break;
    // A copy: out may grow while the write is in flight.
    c.sending.assign(client.out, 0, std::min<size_t>(client.out.size(), 1 << 20));
    if (!WriteFile(c.pipe, c.sending.data(), static_cast<DWORD>(c.sending.size()), nullptr,
                   &c.writeOp) &&
        GetLastError() != ERROR_IO_PENDING) {
      Drop(client);
      return;
    }
    c.writing = true;
  }
  if (client.fd >= 0 && client.closing) Drop(client);
}

void MonitorPort::Drop(Client& client) {
  if (client.fd < 0) return;
  auto found = endpoint_->connections.find(client.fd);
  if (found != endpoint_->connections.end()) {
    // What the pipe holds already is still read by the peer after the close.
    found->second->Stop();
    endpoint_->connections.erase(found);
  }
  _close(client.fd);  // closes the pipe's handle
  client.fd = -1;
  if (client.attached) shellRunning_ = false;
  client.attached = false;
}

}  // namespace platform
