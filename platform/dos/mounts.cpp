// The mount table's entries, and the mounts known to keep their locks to one machine.
#include "platform/dos/mounts.h"

#include <vector>

namespace platform {
namespace {

std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && line[i] == ' ') ++i;
    size_t start = i;
    while (i < line.size() && line[i] != ' ') ++i;
    if (i > start) fields.push_back(line.substr(start, i - start));
  }
  return fields;
}

// The table writes a space, tab, newline or backslash in a path as \ and three octal digits.
std::string Unescaped(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    bool octal = text[i] == '\\' && i + 3 < text.size();
    for (size_t k = 1; octal && k <= 3; ++k) octal = text[i + k] >= '0' && text[i + k] <= '7';
    if (octal) {
      out += static_cast<char>((text[i + 1] - '0') * 64 + (text[i + 2] - '0') * 8 +
                               (text[i + 3] - '0'));
      i += 3;
    } else {
      out += text[i];
    }
  }
  return out;
}

// True when the mount point is path or a directory above it.
bool Holds(std::string_view mountPoint, std::string_view path) {
  if (mountPoint == "/") return !path.empty() && path[0] == '/';
  if (path.substr(0, mountPoint.size()) != mountPoint) return false;
  return path.size() == mountPoint.size() || path[mountPoint.size()] == '/';
}

bool HasOption(std::string_view options, std::string_view option) {
  size_t i = 0;
  while (i <= options.size()) {
    size_t comma = options.find(',', i);
    if (comma == std::string_view::npos) comma = options.size();
    if (options.substr(i, comma - i) == option) return true;
    i = comma + 1;
  }
  return false;
}

}  // namespace

std::optional<MountEntry> MountHolding(std::string_view mountinfo, std::string_view path) {
  std::optional<MountEntry> best;
  while (!mountinfo.empty()) {
    size_t eol = mountinfo.find('\n');
    std::string_view line = mountinfo.substr(0, eol);
    mountinfo.remove_prefix(eol == std::string_view::npos ? mountinfo.size() : eol + 1);
    // ID PARENT MAJOR:MINOR ROOT MOUNT-POINT OPTIONS [OPTIONAL...] - TYPE SOURCE SUPER-OPTIONS
    std::vector<std::string_view> f = Fields(line);
    size_t dash = 6;
    while (dash < f.size() && f[dash] != "-") ++dash;
    if (dash + 2 >= f.size()) continue;  // no type and source after the separator
    std::string mountPoint = Unescaped(f[4]);
    if (!Holds(mountPoint, path)) continue;
    if (best && mountPoint.size() < best->mountPoint.size()) continue;
    std::string options(f[5]);
    if (dash + 3 < f.size()) options += "," + std::string(f[dash + 3]);
    best = MountEntry{mountPoint, std::string(f[dash + 1]), options};
  }
  return best;
}

std::string LocksKeptLocal(const MountEntry& mount) {
  const std::string& type = mount.type;
  const std::string& o = mount.options;
  // FUSE file systems that leave locks to the kernel of the machine that mounts them.
  for (const char* local : {"fuse.sshfs", "fuse.rclone", "fuse.s3fs"}) {
    if (type == local) return type + " keeps every lock on the machine that takes it";
  }
  if (type == "nfs" || type == "nfs4") {
    if (HasOption(o, "nolock")) return type + " mounted with nolock keeps its locks on this machine";
    for (const char* option : {"local_lock=all", "local_lock=posix"}) {
      if (HasOption(o, option)) {
        return type + " mounted with " + option + " keeps its locks on this machine";
      }
    }
  }
  if ((type == "cifs" || type == "smb3") && HasOption(o, "nobrl")) {
    return type + " mounted with nobrl keeps its locks on this machine";
  }
  return "";
}

}  // namespace platform
