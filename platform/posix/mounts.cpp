// Linux's mount table (/proc/self/mountinfo) and its programs (/proc); other POSIX systems keep
// none there.
#include <dirent.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "platform/face/sysmounts.h"

namespace platform::sys {
namespace {

// The target of one of a process's links in /proc ("exe", "cwd"), or "".
std::string ProcessLink(long pid, const char* what) {
  char target[PATH_MAX];
  std::string at = "/proc/" + std::to_string(pid) + "/" + what;
  // readlink writes no terminating zero, so the string is built from the returned length; a link
  // that cannot be read, as when the process has ended, gives "".
  ssize_t n = ::readlink(at.c_str(), target, sizeof target - 1);
  return n > 0 ? std::string(target, static_cast<size_t>(n)) : std::string();
}

}  // namespace

std::optional<std::string> RealPath(std::string_view dir) {
  char resolved[PATH_MAX];
  std::string path(dir.empty() ? "." : dir);
  if (::realpath(path.c_str(), resolved) == nullptr) return std::nullopt;
  return std::string(resolved);
}

std::u16string DirectoryIdentity(std::string_view dir) {
  // A directory that cannot be resolved is identified by its path as given, so there two spellings
  // of it stay different.
  std::string path = RealPath(dir).value_or(std::string(dir.empty() ? "." : dir));
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  std::u16string identity;
  // Each byte becomes one unit, undecoded; going through unsigned char keeps 0xC3 at 0x00C3 where
  // a signed char would widen to 0xFFC3.
  for (char c : path) identity += static_cast<char16_t>(static_cast<unsigned char>(c));
  return identity;
}

std::optional<std::string> MountTable() {
  std::ifstream in("/proc/self/mountinfo");
  if (!in) return std::nullopt;
  std::ostringstream table;
  table << in.rdbuf();
  return table.str();
}

std::vector<long> OtherProgramsNamed(std::string_view program) {
  std::vector<long> found;
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return found;
  const long self = static_cast<long>(::getpid());
  while (const dirent* entry = ::readdir(proc)) {
    char* end = nullptr;
    long pid = std::strtol(entry->d_name, &end, 10);
    // Only wholly numeric names are processes: "self" parses to 0, and "12x" leaves end at the x.
    if (pid <= 0 || *end != '\0' || pid == self) continue;
    std::string exe = ProcessLink(pid, "exe");
    size_t slash = exe.rfind('/');
    // The last path component must match exactly: "/opt/bin/door" matches "door"; an unreadable
    // link matches no non-empty name.
    if (exe.substr(slash == std::string::npos ? 0 : slash + 1) == program) found.push_back(pid);
  }
  ::closedir(proc);
  return found;
}

std::string WorkingDirectoryOf(long pid) {
  return ProcessLink(pid, "cwd");
}

}  // namespace platform::sys
