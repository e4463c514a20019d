// The mount table of Linux (/proc/self/mountinfo); other POSIX systems keep none there.
#include <limits.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>

#include "platform/dos/mounts.h"

namespace platform {

std::string DirectoryLocksKeptLocal(std::string_view dir) {
  char resolved[PATH_MAX];
  std::string path(dir.empty() ? "." : dir);
  if (::realpath(path.c_str(), resolved) == nullptr) return "";
  std::ifstream in("/proc/self/mountinfo");
  if (!in) return "";
  std::ostringstream table;
  table << in.rdbuf();
  std::optional<MountEntry> mount = MountHolding(table.str(), resolved);
  return mount ? LocksKeptLocal(*mount) : "";
}

}  // namespace platform
