// The operating system's primitives for running another program, which the DOS environment's
// Execute and the hand-over of a caller's line are built on.
#pragma once
#include <string>
#include <vector>

#include "platform/result.h"

namespace platform::sys {

// Starts the program at path with an empty command line and waits for it to end. Its standard
// input, output and error are the sysop's terminal when toTerminal is set, else the null device;
// never the caller's connection, and no other handle of the door's reaches it. While it runs the
// sysop's Ctrl-C and Ctrl-Break are the program's own, not the door's. Returns false when the
// program could not be started.
bool RunAndWait(const std::string& path, bool toTerminal);

// Lets the programs started after this call inherit the handle of descriptor fd (a descriptor,
// or a handle's number on Windows); the error says why they will not, in the system's words.
Result<void, std::string> LetProgramsInherit(int fd);

// Starts the program of argv with the arguments that follow it, in this program's terminal (or
// console) and with the handles made inheritable, and waits for it to end. argv[0] is a path, or
// a name without a folder for the program of that name in this program's own folder: no search
// of the current directory or the path, where a program of the same name may be another's. While
// it runs, the terminal's interrupt keys are the program's to answer, not this program's. Gives
// the program's exit code, or why it did not start, in the system's words.
Result<int, std::string> RunWithLineAndWait(const std::vector<std::string>& argv);

}  // namespace platform::sys
