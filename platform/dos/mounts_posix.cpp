// The mount table of Linux (/proc/self/mountinfo); other POSIX systems keep none there.
#include <dirent.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "platform/dos/mounts.h"

namespace platform {

std::string DirectoryLocksKeptLocal(std::string_view dir) {
  char resolved[PATH_MAX];
  // An empty dir stands for the current directory, since realpath fails on an empty string.
  std::string path(dir.empty() ? "." : dir);
  if (::realpath(path.c_str(), resolved) == nullptr) return "";
  std::ifstream in("/proc/self/mountinfo");
  if (!in) return "";
  std::ostringstream table;
  table << in.rdbuf();
  // MountHolding compares path text, so it needs the absolute, link-free path that realpath gives.
  std::optional<MountEntry> mount = MountHolding(table.str(), resolved);
  return mount ? LocksKeptLocal(*mount) : "";
}

std::vector<long> ProgramsWorkingIn(std::string_view dir, std::string_view program) {
  std::vector<long> found;
  char resolved[PATH_MAX];
  std::string path(dir.empty() ? "." : dir);
  if (::realpath(path.c_str(), resolved) == nullptr) return found;
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return found;
  const long self = static_cast<long>(::getpid());
  while (const dirent* entry = ::readdir(proc)) {
    char* end = nullptr;
    long pid = std::strtol(entry->d_name, &end, 10);
    // Process directories have all-digit names: "1234" passes, while "self" parses to 0 and "12ab"
    // stops at the "a", so both are skipped.
    if (pid <= 0 || *end != '\0' || pid == self) continue;
    auto link = [&](const char* what) {
      char target[PATH_MAX];
      std::string at = "/proc/" + std::to_string(pid) + "/" + what;
      // readlink writes no terminating zero, so the string is built from the count n. A link that
      // cannot be read, as when the process has just ended, becomes an empty string.
      ssize_t n = ::readlink(at.c_str(), target, sizeof target - 1);
      return n > 0 ? std::string(target, static_cast<size_t>(n)) : std::string();
    };
    std::string exe = link("exe");
    size_t slash = exe.rfind('/');
    if (exe.substr(slash == std::string::npos ? 0 : slash + 1) != program) continue;
    // resolved is absolute and so never empty: an unreadable cwd cannot match it.
    if (link("cwd") == resolved) found.push_back(pid);
  }
  ::closedir(proc);
  return found;
}

}  // namespace platform
