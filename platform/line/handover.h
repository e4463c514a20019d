// A caller's line handed to another program, as a Windows BBS hands its caller to a door: the
// connection made inheritable, the program started with inherited handles in this program's
// console, waited for, and the line hung up after it. For the sysop's trial tool (mftry); the
// door itself never hands its caller on.
#pragma once
#include <string>
#include <vector>

#include "platform/result.h"

namespace platform {

// Starts the program of argv (argv[0] a path, or a name without a folder for the program of
// that name in this program's own folder; no search elsewhere) with the line of descriptor fd
// inherited, waits for it to end and then hangs the line up and closes it, whether or not the
// program started. While it runs, the console's Ctrl-C and Ctrl-Break are the program's to
// answer: they do not end this one, which ends after it with its exit code. Gives the program's
// exit code, or why it did not start, in the system's words. Written for Windows, where the
// trial tool runs; the same steps hold on POSIX, where the line is a descriptor that the program
// keeps.
Result<int, std::string> HandOverAndWait(int fd, const std::vector<std::string>& argv);

}  // namespace platform
