// Environment variables, and running another program with the sysop's terminal handed over: the
// part that both systems share.
#include "platform/dos/environment.h"

#include <cstdlib>

#include "platform/face/sysprograms.h"
#include "platform/pc.h"

namespace platform {

std::optional<std::string> GetEnv(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::optional<std::string> CommandInterpreter() {
  for (const char* name : {"COMSPEC", "SHELL"}) {
    std::optional<std::string> path = GetEnv(name);
    if (path && !path->empty()) return path;
  }
  return std::nullopt;
}

bool Execute(Pc& pc, const std::string& path) {
  pc.Flush();
  if (pc.ShellAtMonitor()) return true;
  return ExecuteOn(pc.display, path);
}

bool ExecuteOn(Display* display, const std::string& path) {
  if (display != nullptr) display->Suspend();
  bool started = !path.empty() && sys::RunAndWait(path, display != nullptr);
  if (display != nullptr) display->Resume();
  return started;
}

}  // namespace platform
