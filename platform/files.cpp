// DOS file services on a POSIX file system: case-blind name lookup, whole-file reads, atomic
// whole-file writes and deletes, with DOS error codes.
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <vector>

namespace platform {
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

char UpperAscii(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (UpperAscii(a[i]) != UpperAscii(b[i])) return false;
  }
  return true;
}

// Joins a host directory ("" for the current one) and an entry name.
std::string Join(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  if (dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

bool Exists(const std::string& hostPath) {
  struct stat st;
  return ::lstat(hostPath.c_str(), &st) == 0;
}

bool IsDirectory(const std::string& hostPath) {
  struct stat st;
  return ::stat(hostPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// DOS's read-only attribute: a file that nobody may write. DOS refused to delete or recreate
// such a file (access denied), whoever asked, so the check is on the mode bits alone and holds
// for root too.
bool IsReadOnly(const struct stat& st) {
  return S_ISREG(st.st_mode) && (st.st_mode & 0222) == 0;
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

int OpenErrorCode(int err) {
  switch (err) {
    case ENOENT:
      return kFileNotFound;
    case ENOTDIR:
      return kPathNotFound;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
      return kAccessDenied;
    default:
      return kWriteError;
  }
}

// Writes every byte, through interrupted and partial writes.
bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// Flushes a directory's entries to disk, so that a rename in it survives a power cut. File
// systems that cannot sync a directory answer EINVAL, which is no failure of the write.
bool SyncDirectory(const std::string& dir) {
  int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return true;
  bool ok = ::fsync(fd) == 0 || errno == EINVAL;
  ::close(fd);
  return ok;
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

// Creates a temporary file beside target, under a name no other writer (another node, another
// thread of this one) can be using. Returns its descriptor and sets tempPath, or -1 with errno.
int CreateTemporary(const std::string& target, std::string& tempPath) {
  static std::atomic<unsigned> counter{0};
  std::string dir = DirectoryOf(target);
  std::string stem = "." + BaseOf(target) + "." + std::to_string(::getpid()) + ".";
  for (;;) {
    tempPath = Join(dir, stem + std::to_string(counter++) + ".tmp");
    int fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
}

}  // namespace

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
  std::string upper = path.parts.back();
  for (char& c : upper) c = UpperAscii(c);
  return Join(*dir, upper);
}

bool FileExists(std::string_view dosName) {
  return FindPath(dosName).has_value();
}

ReadResult ReadWholeFile(std::string_view dosName) {
  DosPath path = SplitDosName(dosName);
  if (path.parts.empty()) return {path.absolute ? kAccessDenied : kFileNotFound, {}};
  if (!FindDirectoryPart(path)) return {kPathNotFound, {}};
  std::optional<std::string> host = FindPath(dosName);
  if (!host) return {kFileNotFound, {}};

  int fd = ::open(host->c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // A file that cannot be opened, for whatever reason, is refused, never a read error: the
    // callers tell "cannot open" (a message) from "failed while reading" (a run-time error).
    int code = OpenErrorCode(errno);
    return {code == kWriteError ? kAccessDenied : code, {}};
  }
  ReadResult result;
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    result.error = kReadError;
  } else if (S_ISDIR(st.st_mode)) {
    result.error = kAccessDenied;
  } else {
    if (S_ISREG(st.st_mode) && st.st_size > 0) result.bytes.reserve(st.st_size);
    char buffer[65536];
    for (;;) {
      ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n == 0) break;
      if (n < 0) {
        if (errno == EINTR) continue;
        result.error = kReadError;
        break;
      }
      result.bytes.append(buffer, static_cast<size_t>(n));
    }
  }
  ::close(fd);
  if (result.error != kOk) result.bytes.clear();
  return result;
}

int WriteWholeFile(std::string_view dosName, std::string_view bytes) {
  std::optional<std::string> target = PathForWrite(dosName);
  if (!target) return kPathNotFound;

  // The old file's permission bits carry over to its replacement.
  struct stat old;
  bool replacing = ::stat(target->c_str(), &old) == 0;
  if (replacing && (S_ISDIR(old.st_mode) || IsReadOnly(old))) return kAccessDenied;

  std::string temp;
  int fd = CreateTemporary(*target, temp);
  if (fd < 0) return OpenErrorCode(errno);

  bool ok = (!replacing || ::fchmod(fd, old.st_mode & 0777) == 0) && WriteAll(fd, bytes) &&
            ::fsync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  if (!ok) {
    ::unlink(temp.c_str());
    return kWriteError;
  }
  if (::rename(temp.c_str(), target->c_str()) != 0) {
    int code = OpenErrorCode(errno);
    ::unlink(temp.c_str());
    return code == kFileNotFound ? kWriteError : code;
  }
  return SyncDirectory(DirectoryOf(*target)) ? kOk : kWriteError;
}

int DeleteFile(std::string_view dosName) {
  std::optional<std::string> host = FindPath(dosName);
  if (!host) return kFileNotFound;
  struct stat st;
  if (IsDirectory(*host) || (::stat(host->c_str(), &st) == 0 && IsReadOnly(st)))
    return kAccessDenied;
  if (::unlink(host->c_str()) == 0) return kOk;
  return errno == ENOENT ? kFileNotFound : kAccessDenied;
}

}  // namespace platform
