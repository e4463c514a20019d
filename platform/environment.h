// Environment variables and running another program.
#pragma once
#include <optional>
#include <string>

namespace platform {

class Pc;

std::optional<std::string> GetEnv(const std::string& name);

// Runs the program at this path with an empty command line and waits for it. The sysop's
// terminal is handed to it in its normal mode and taken back afterwards. Returns false when the
// program could not be started.
bool Execute(Pc& pc, const std::string& path);

}  // namespace platform
