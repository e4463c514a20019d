// The door directory's place, over the system's mount table and list of programs.
#include "platform/dos/mounts.h"
#include "platform/face/sysmounts.h"

namespace platform {

// An unresolvable dir, a missing table and a path under no listed mount all give the same empty
// answer as a mount that shares its locks, so empty proves nothing.
std::string DirectoryLocksKeptLocal(std::string_view dir) {
  std::optional<std::string> resolved = sys::RealPath(dir);
  if (!resolved) return "";
  std::optional<std::string> table = sys::MountTable();
  if (!table) return "";
  std::optional<MountEntry> mount = MountHolding(*table, *resolved);
  return mount ? LocksKeptLocal(*mount) : "";
}

std::vector<long> ProgramsWorkingIn(std::string_view dir, std::string_view program) {
  std::vector<long> found;
  std::optional<std::string> resolved = sys::RealPath(dir);
  if (!resolved) return found;
  for (long pid : sys::OtherProgramsNamed(program)) {
    // An exact match on the resolved path: a program working in a subdirectory of dir does not
    // count.
    if (sys::WorkingDirectoryOf(pid) == *resolved) found.push_back(pid);
  }
  return found;
}

}  // namespace platform
