// Who a program runs as, and who owns a file, in the system's security identifiers: what the
// monitor's pipe asks of the programs at its two ends.
#pragma once
#include <string>
#include <vector>

namespace platform::win32 {

// A security identifier's bytes; empty where it could not be had.
using Sid = std::vector<unsigned char>;

// Whether two identifiers are one; one that could not be read is no one's.
bool SameSid(const Sid& a, const Sid& b);

// A program's user, and the default owner of what it creates: the same account, or for an
// elevated administrator the administrators' group.
struct Identity {
  Sid user;
  Sid owner;
  // Whether sid is either of the two.
  bool Is(const Sid& sid) const;
};

// Whether a monitor running as `own` trusts the program `server` that answers at a node's pipe:
// it runs as the monitor's own user, or as the owner of the nodes' run directory. An identifier
// that could not be read matches nothing.
bool TrustedPipeServer(const Identity& server, const Identity& own, const Sid& runDirOwner);

// This program's identity, and that of a token (a HANDLE).
Identity OwnIdentity();
Identity TokenIdentity(void* token);

// The identity of the program that serves the named pipe whose client end is `pipe` (a HANDLE),
// or none where the system does not tell.
Identity PipeServerIdentity(void* pipe);

// The owner of a file or directory; empty where it could not be read.
Sid OwnerOf(const std::wstring& path);

// The identifier as text ("S-1-5-21-..."), for a security descriptor's text form.
std::wstring SidText(const Sid& sid);

}  // namespace platform::win32
