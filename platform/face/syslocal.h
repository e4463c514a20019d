// The operating system's primitives for a connection to another program of this machine through
// a named endpoint, which mfmonitor's connection to a node and the node's monitor port are built
// on: a Unix-domain socket on POSIX, whose endpoint is its path; a named pipe on Windows, whose
// endpoint is the pipe's name and which is read and written through overlapped operations in
// flight.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/face/syshold.h"
#include "platform/face/syswait.h"
#include "platform/result.h"

namespace platform::sys {

// True where an endpoint is a file of its own (a socket's path); false where endpoints have a
// name space beside the files (Windows' pipes), and a marker file stands for each.
bool LocalEndpointsAreFiles();

// The names in directory dir, for a listing of its endpoints or their markers (none where it
// does not exist), or why it could not be read, in the system's words.
Result<std::vector<std::string>, std::string> LocalEndpointNames(const std::string& dir);

// The system's connection, and its closing.
struct LocalLink;
void CloseLocalLink(LocalLink* link);
using LocalLinkPtr = Hold<LocalLink, CloseLocalLink>;

// Why no connection to an endpoint was made.
struct NotConnected {
  bool nobodyThere = false;  // no endpoint of that name, or one that nobody listens on any more
  std::string reason;        // in the system's words, mostly "ENDPOINT: reason"
};
// Connects to endpoint. On Windows the pipe must be served by a program of this program's own
// user or of the owner of trustedDir, as a socket on POSIX stands in a directory that only its
// user may write.
Result<LocalLinkPtr, NotConnected> ConnectLocal(const std::string& endpoint,
                                                const std::string& trustedDir);
// Sends bytes whole, waiting for room; false when the other end has gone or closed.
bool SendAll(LocalLink& link, std::string_view bytes);

enum class LocalRead {
  kGot,         // bytes were added
  kNothingNow,  // nothing has come yet
  kEnded,       // the other end has closed (its last words read), or the link failed
};
// Takes what has come, without waiting (on Windows: what the read in flight brought, a read
// started when none is in flight).
LocalRead ReadLocal(LocalLink& link, std::string& into);
// True where a read is put in flight and its completion is what a wait waits for (Windows); a
// wait then begins with the reads that end at once.
bool LocalReadsInFlight();
// What a wait watches for the link's next bytes: its descriptor, or the event of its read in
// flight (-1 while none is).
intptr_t LocalWaitHandle(const LocalLink& link);

// The serving end: an endpoint of this program's, listened on, in a run directory of its own
// (on Windows with the marker file that stands for the endpoint), and its letting go (on POSIX
// the socket's file removed, if it is still this server's own; on Windows the marker goes).
struct LocalServer;
void CloseLocalServer(LocalServer* server);
using LocalServerPtr = Hold<LocalServer, CloseLocalServer>;

// A server of endpoint in runDir, not listening yet; marker is the path of the endpoint's marker
// where endpoints are no files (Windows). Fails, saying why, when the system cannot describe who
// may connect.
Result<LocalServerPtr, std::string> NewLocalServer(const std::string& runDir,
                                                   const std::string& endpoint,
                                                   const std::string& marker);
// The run directory, made when it is new so that only this program's user (and on Windows the
// administrators) may enter it, and checked when it is not: one that is no directory, is a link
// or belongs to another user is refused (its owner could see or replace the endpoint); on POSIX
// its mode is put back to 0700 when it is ours. The error names the directory and says why.
Result<void, std::string> HaveLocalRunDirectory(LocalServer& server);
// What answers at the endpoint already: nothing (an endpoint left by a server that has gone, a
// socket nobody listens on, is removed), or a running server. The error names the endpoint.
enum class LocalAnswer { kNothing, kRunningServer };
Result<LocalAnswer, std::string> WhatAnswersLocal(LocalServer& server);
// Listens on the endpoint, which only this program's user may open (0600; a pipe's security),
// for as many waiting connections as backlog, and makes the marker where there is one. The error
// names the endpoint or the marker.
Result<void, std::string> ListenLocal(LocalServer& server, int backlog);
// The next program that has connected, without waiting: null when none has.
LocalLinkPtr AcceptLocal(LocalServer& server);
// What the wait watches for the next connection (-1 for nothing now).
intptr_t LocalServerWaitHandle(const LocalServer& server);

// Whether the program at a served link's far end may be served: on POSIX by allowed over the
// peer's user id and this program's; on Windows, whose users are no numbers, when it runs as this
// program's user or as an administrator, as the system says of its token.
using LocalUsersAllowed = bool (*)(uint32_t peerUser, uint32_t ownUser);
bool LocalPeerTrusted(const LocalServer& server, LocalLink& link, LocalUsersAllowed allowed);
// The system's name for the user who may do anything ("root", "an administrator").
const char* LocalSuperuser();

// Adds what the wait is to watch for a link: its input (where a read is put in flight, one is
// started by the next ReadLocal, and the wait returns at once for it) and its output waiting.
void WatchLocalLink(LocalLink& link, bool input, bool output, std::vector<Waited>& entries);
struct LocalSend {
  size_t sent = 0;      // bytes from the head of pending that have gone
  bool full = false;    // the link takes no more now
  bool failed = false;  // the other end has gone
};
// Hands the link bytes from the head of pending without waiting. Where a write is put in flight
// (Windows) its bytes count once it has ended: pending must keep them at its head until then.
LocalSend SendLocal(LocalLink& link, std::string_view pending);

// A link to the server at endpoint that says nothing and ends when that server ends (it then
// reads as closed), so that another can listen on the endpoint at once: -1 when none could be
// made, and where a server's endpoint goes with it (Windows' pipes).
int HoldLocalServer(const std::string& endpoint);
// Reads what the holding link brought: true, with it closed and fd -1, when it has ended.
bool LocalServerGone(int& fd);
// Closes the holding link, if there is one; fd becomes -1.
void CloseLocalHold(int& fd);

}  // namespace platform::sys
