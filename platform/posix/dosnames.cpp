// DOS names on a POSIX file system: "\" and "/" both separate components, a drive letter names
// no directory, and each component of an existing file is found without regard to case.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/ascii.h"
#include "platform/face/sysfiles.h"

namespace platform::sys {
namespace {

// A DOS name taken apart: whether it starts at the root, and its non-empty components.
struct DosPath {
  bool absolute = false;
  std::vector<std::string> parts;
};

DosPath SplitDosName(std::string_view name) {
  DosPath path;
  // A drive letter names no directory of the host: "C:\DOOR" is "\DOOR", "C:X" is "X".
  if (name.size() >= 2 && name[1] == ':' &&
      ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'))) {
    name.remove_prefix(2);
  }
  auto isSeparator = [](char c) { return c == '\\' || c == '/'; };
  path.absolute = !name.empty() && isSeparator(name[0]);
  std::string part;
  for (char c : name) {
    if (isSeparator(c)) {
      if (!part.empty()) path.parts.push_back(std::move(part));
      part.clear();
    } else {
      part += c;
    }
  }
  if (!part.empty()) path.parts.push_back(std::move(part));
  return path;
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (UpperCase(a[i]) != UpperCase(b[i])) return false;
  }
  return true;
}

bool Exists(const std::string& hostPath) {
  struct stat st;
  return ::lstat(hostPath.c_str(), &st) == 0;
}

bool IsDirectory(const std::string& hostPath) {
  struct stat st;
  return ::stat(hostPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The entry of dir whose name matches part: the exact name when it exists, else the one that
// matches without regard to case (the lowest in byte order, so the choice does not depend on
// the order of the directory).
std::optional<std::string> MatchEntry(const std::string& dir, const std::string& part) {
  if (Exists(Join(dir, part))) return part;
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) return std::nullopt;
  std::optional<std::string> best;
  while (const dirent* entry = ::readdir(d)) {
    std::string_view entryName = entry->d_name;
    if (SameIgnoringCase(entryName, part) && (!best || entryName < *best)) {
      best = std::string(entryName);
    }
  }
  ::closedir(d);
  return best;
}

std::string StartDirectory(const DosPath& path) {
  return path.absolute ? "/" : "";
}

// Finds the directories of every component but the last; nothing when one is missing or is
// not a directory.
std::optional<std::string> FindDirectoryPart(const DosPath& path) {
  std::string host = StartDirectory(path);
  for (size_t i = 0; i + 1 < path.parts.size(); ++i) {
    std::optional<std::string> entry = MatchEntry(host, path.parts[i]);
    if (!entry) return std::nullopt;
    host = Join(host, *entry);
    if (!IsDirectory(host)) return std::nullopt;
  }
  return host;
}

}  // namespace

std::string Join(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  if (dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

std::string DirectoryOf(const std::string& hostPath) {
  size_t slash = hostPath.rfind('/');
  if (slash == std::string::npos) return "";
  if (slash == 0) return "/";
  return hostPath.substr(0, slash);
}

std::string BaseOf(const std::string& hostPath) {
  size_t slash = hostPath.rfind('/');
  return slash == std::string::npos ? hostPath : hostPath.substr(slash + 1);
}

std::optional<std::string> FindPath(std::string_view dosName) {
  DosPath path = SplitDosName(dosName);
  if (path.parts.empty()) {
    if (path.absolute) return std::string("/");
    return std::nullopt;
  }
  std::optional<std::string> dir = FindDirectoryPart(path);
  if (!dir) return std::nullopt;
  std::optional<std::string> entry = MatchEntry(*dir, path.parts.back());
  if (!entry) return std::nullopt;
  return Join(*dir, *entry);
}

std::optional<std::string> PathForWrite(std::string_view dosName) {
  DosPath path = SplitDosName(dosName);
  if (path.parts.empty()) return std::nullopt;
  std::optional<std::string> dir = FindDirectoryPart(path);
  if (!dir) return std::nullopt;
  std::optional<std::string> entry = MatchEntry(*dir, path.parts.back());
  if (entry) return Join(*dir, *entry);
  return Join(*dir, UpperCase(path.parts.back()));
}

std::string PathLookedAt(std::string_view dosName) {
  DosPath path = SplitDosName(dosName);
  std::string host = StartDirectory(path);
  bool found = true;
  for (const std::string& part : path.parts) {
    if (part == ".") continue;
    std::optional<std::string> entry = found ? MatchEntry(host, part) : std::nullopt;
    found = entry.has_value();
    host = Join(host, entry.value_or(part));
  }
  if (path.absolute) return host.empty() ? "/" : host;
  char* cwd = ::getcwd(nullptr, 0);
  if (cwd == nullptr) return host;
  std::string absolute = Join(cwd, host);
  std::free(cwd);
  return absolute;
}

Result<std::string, Fault> PathForReading(std::string_view dosName) {
  DosPath path = SplitDosName(dosName);
  if (path.parts.empty()) {
    return Fail(path.absolute ? FaultOfErrno(FaultKind::kAccessDenied, EISDIR)
                              : FaultOfErrno(FaultKind::kFileNotFound, ENOENT));
  }
  if (!FindDirectoryPart(path)) return Fail(FaultOfErrno(FaultKind::kPathNotFound, ENOENT));
  std::optional<std::string> host = FindPath(dosName);
  if (!host) return Fail(FaultOfErrno(FaultKind::kFileNotFound, ENOENT));
  return *host;
}

}  // namespace platform::sys
