// Environment variables and running another program.
#pragma once
#include <optional>
#include <string>

namespace platform {

class Display;
class Pc;

std::optional<std::string> GetEnv(const std::string& name);
// The command interpreter's path: COMSPEC names it; where that is unset or empty the user's
// SHELL stands in; nothing without either.
std::optional<std::string> CommandInterpreter();

// Runs the program at this path with an empty command line and waits for it. The sysop's
// terminal is handed to it in its normal mode and taken back afterwards. Returns false when the
// program could not be started. When the sysop's key came from a monitor, the monitor runs the
// sysop's own shell in its terminal instead, and the path is not used (see Pc::ShellAtMonitor).
bool Execute(Pc& pc, const std::string& path);

// The same on the terminal of display (the standard streams on /dev/null when it is null).
bool ExecuteOn(Display* display, const std::string& path);

}  // namespace platform
