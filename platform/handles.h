// What the host handed the program on its descriptors: a BBS that passes its caller's
// connection as a numbered handle (an inherited socket, a serial device) names it in its drop
// file, and the door asks what that number is before it takes it as the caller's line.
#pragma once

namespace platform {

enum class HandleKind {
  kNotOpen,   // no such open descriptor
  kSocket,    // a socket: never the sysop's keyboard, so a caller
  kTerminal,  // a terminal device (a serial line or a pseudo-terminal)
  kOther,     // a pipe, a file or another device
};

// What descriptor fd is; kNotOpen for a negative number.
HandleKind KindOfHandle(int fd);
// True when standard input is the program's controlling terminal, the one the sysop sits at
// (or a caller whom the host put there).
bool StdinIsControllingTerminal();

}  // namespace platform
