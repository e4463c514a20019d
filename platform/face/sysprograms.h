// The operating system's primitive for running another program, which the DOS environment's
// Execute is built on.
#pragma once
#include <string>

namespace platform::sys {

// Starts the program at path with an empty command line and waits for it to end. Its standard
// input, output and error are the sysop's terminal when toTerminal is set, else the null device;
// never the caller's connection, and no other handle of the door's reaches it. While it runs the
// sysop's Ctrl-C and Ctrl-Break are the program's own, not the door's. Returns false when the
// program could not be started.
bool RunAndWait(const std::string& path, bool toTerminal);

}  // namespace platform::sys
