// The operating system's primitives for a connection to another program of this machine through
// a named endpoint, which mfmonitor's connection to a node is built on: a Unix-domain socket on
// POSIX, whose endpoint is its path; a named pipe on Windows, whose endpoint is the pipe's name
// and which is read through one overlapped read in flight.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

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
struct LocalLinkClose {
  void operator()(LocalLink* link) const;
};
using LocalLinkPtr = std::unique_ptr<LocalLink, LocalLinkClose>;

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

}  // namespace platform::sys
