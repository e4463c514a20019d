// DOS file services on a POSIX file system: case-blind name lookup, reading, atomic whole-file
// writes and deletes, with DOS error codes.
#include "platform/dos/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/ascii.h"
#include "platform/dos/files_shared.h"
#include "platform/program.h"

namespace platform {
namespace {

using files_detail::Failed;
using files_detail::FailedWithErrno;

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

IoError OpenErrorCode(int err) {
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

// This host's name as it stands in temporary files' names, so that writers on other machines
// sharing the directory are told apart from this one's.
const std::string& HostName() {
  static const std::string name = [] {
    char buffer[256] = {};
    if (::gethostname(buffer, sizeof buffer - 1) != 0 || buffer[0] == '\0')
      return std::string("host");
    std::string host = buffer;
    for (char& c : host) {
      if (c == '/') c = '-';
    }
    return host;
  }();
  return name;
}

bool ProcessRunning(long pid) {
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH;
}

// Removes the temporaries of the file base (of any file when base is empty) that writers of this host left in dir when they died
// before their rename. A running writer's own, those of other hosts and those of other files
// stay: a commit's temporaries wait, past its writer's end, for the next holder of the lock to put
// them in place.
void RemoveStaleTemporaries(const std::string& dir, const std::string& base) {
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) return;
  std::vector<std::string> stale;
  while (const dirent* entry = ::readdir(d)) {
    if (!base.empty() && !files_detail::TemporaryOf(entry->d_name, base)) continue;
    long pid = files_detail::TemporaryWriter(entry->d_name, HostName());
    if (pid > 0 && pid != ::getpid() && !ProcessRunning(pid)) stale.emplace_back(entry->d_name);
  }
  ::closedir(d);
  for (const std::string& name : stale) ::unlink(Join(dir, name).c_str());
}

// Creates a temporary file beside target, under a name no other writer (another node, on this
// machine or another, another thread of this one) can be using. Returns its descriptor and sets
// tempPath, or -1 with errno.
int CreateTemporary(const std::string& target, std::string& tempPath) {
  static std::atomic<unsigned> counter{0};
  std::string dir = DirectoryOf(target);
  std::string stem = files_detail::TemporaryStem(BaseOf(target), HostName(),
                                                 static_cast<unsigned long>(::getpid()));
  for (;;) {
    tempPath = Join(dir, stem + std::to_string(counter++) + ".tmp");
    int fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
}

}  // namespace

const int kStaleHandleError = ESTALE;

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

FileReader::~FileReader() {
  if (fd_ >= 0) ::close(fd_);
}

IoError FileReader::Open(std::string_view dosName) {
  sysError_ = 0;
  IoError code = OpenFile(dosName);
  if (code != kOk && sysError_ == 0) sysError_ = code == kAccessDenied ? EACCES : ENOENT;
  return code;
}

IoError FileReader::OpenFile(std::string_view dosName) {
  NoteFailure(kOk, "");
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  name_ = std::string(dosName);
  DosPath path = SplitDosName(dosName);
  if (path.parts.empty()) {
    return path.absolute ? Failed(kAccessDenied, dosName, std::strerror(EISDIR))
                         : Failed(kFileNotFound, dosName, std::strerror(ENOENT));
  }
  if (!FindDirectoryPart(path)) return Failed(kPathNotFound, dosName, std::strerror(ENOENT));
  std::optional<std::string> host = FindPath(dosName);
  if (!host) return Failed(kFileNotFound, dosName, std::strerror(ENOENT));

  // Opened without blocking, so that a FIFO or a device of the name cannot hold the program in
  // the open; what is not an ordinary file is then refused.
  int fd = ::open(host->c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    // A file that cannot be opened, for whatever reason, is refused, never a read error: the
    // callers tell "cannot open" (a message) from "failed while reading" (a run-time error).
    int err = errno;
    sysError_ = err;
    IoError code = OpenErrorCode(err);
    return FailedWithErrno(code == kWriteError ? kAccessDenied : code, dosName, err);
  }
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    int err = errno;
    sysError_ = err;
    ::close(fd);
    return FailedWithErrno(kAccessDenied, dosName, err);
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return S_ISDIR(st.st_mode) ? FailedWithErrno(kAccessDenied, dosName, EISDIR)
                               : Failed(kAccessDenied, dosName, "not an ordinary file");
  }
  fd_ = fd;
  openedSize_ = static_cast<size_t>(st.st_size);
  return kOk;
}

IoError FileReader::Read(std::string& bytes, size_t maxBytes) {
  bytes.clear();
  if (fd_ < 0) {
    sysError_ = EBADF;
    return Failed(kNotOpenForReading, name_, std::strerror(EBADF));
  }
  bytes.resize(maxBytes);
  for (;;) {
    ssize_t n = ::read(fd_, bytes.data(), maxBytes);
    if (n >= 0) {
      bytes.resize(static_cast<size_t>(n));
      sysError_ = 0;
      return kOk;
    }
    if (errno == EINTR) continue;
    int err = errno;
    sysError_ = err;
    bytes.clear();
    return FailedWithErrno(kReadError, name_, err);
  }
}

IoError StageWholeFile(std::string_view dosName, std::string_view bytes, std::string& temporary) {
  NoteFailure(kOk, "");
  temporary.clear();
  std::optional<std::string> target = PathForWrite(dosName);
  if (!target) return Failed(kPathNotFound, dosName, std::strerror(ENOENT));

  // The old file's permission bits carry over to its replacement.
  struct stat old;
  bool replacing = ::stat(target->c_str(), &old) == 0;
  if (replacing && S_ISDIR(old.st_mode)) return FailedWithErrno(kAccessDenied, dosName, EISDIR);
  if (replacing && IsReadOnly(old)) return Failed(kAccessDenied, dosName, "read-only file");

  std::string dir = DirectoryOf(*target);
  RemoveStaleTemporaries(dir, BaseOf(*target));
  std::string temp;
  int fd = CreateTemporary(*target, temp);
  if (fd < 0) {
    int err = errno;
    return FailedWithErrno(OpenErrorCode(err), dosName, err);
  }

  int err = 0;
  bool ok = (!replacing || ::fchmod(fd, old.st_mode & 0777) == 0) && WriteAll(fd, bytes) &&
            ::fsync(fd) == 0;
  if (!ok) err = errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (!ok) {
    ::unlink(temp.c_str());
    return FailedWithErrno(kWriteError, dosName, err);
  }
  temporary = BaseOf(temp);
  return kOk;
}

IoError PutStagedFile(std::string_view dosName, const std::string& temporary) {
  NoteFailure(kOk, "");
  std::optional<std::string> target = PathForWrite(dosName);
  if (!target) return Failed(kPathNotFound, dosName, std::strerror(ENOENT));
  std::string dir = DirectoryOf(*target);
  std::string temp = Join(dir, temporary);
  if (::rename(temp.c_str(), target->c_str()) != 0) {
    int err = errno;
    return FailedWithErrno(OpenErrorCode(err), dosName, err);
  }
  if (!SyncDirectory(dir)) return FailedWithErrno(kWriteError, dosName, errno);
  return kOk;
}

void DropStagedFile(std::string_view dosName, const std::string& temporary) {
  std::optional<std::string> target = PathForWrite(dosName);
  if (target) ::unlink(Join(DirectoryOf(*target), temporary).c_str());
}

void RemoveDeadWritersTemporaries(std::string_view dosName) {
  if (std::optional<std::string> target = PathForWrite(dosName)) {
    RemoveStaleTemporaries(DirectoryOf(*target), "");
  }
}

std::vector<std::pair<std::string, std::string>> TemporariesBeside(
    const std::vector<std::string>& dosNames) {
  std::vector<std::pair<std::string, std::string>> found;
  // Per directory, the files of these names in it: each directory is listed once.
  std::map<std::string, std::vector<std::pair<std::string, std::string>>> byDirectory;
  for (const std::string& name : dosNames) {
    if (std::optional<std::string> target = PathForWrite(name)) {
      byDirectory[DirectoryOf(*target)].emplace_back(name, BaseOf(*target));
    }
  }
  for (const auto& [dir, files] : byDirectory) {
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (d == nullptr) continue;
    while (const dirent* entry = ::readdir(d)) {
      for (const auto& [name, base] : files) {
        if (files_detail::TemporaryOf(entry->d_name, base)) found.emplace_back(name, entry->d_name);
      }
    }
    ::closedir(d);
  }
  return found;
}

IoError WriteWholeFile(std::string_view dosName, std::string_view bytes) {
  std::string temporary;
  if (IoError error = StageWholeFile(dosName, bytes, temporary); error != kOk) return error;
  IoError error = PutStagedFile(dosName, temporary);
  if (error == kOk) return kOk;
  DropStagedFile(dosName, temporary);
  // The temporary was there a moment ago: a rename that finds no file is a failed write.
  return error == kFileNotFound ? FailedWithErrno(kWriteError, dosName, ENOENT) : error;
}

IoError CheckChangeable(std::string_view dosName) {
  NoteFailure(kOk, "");
  std::optional<std::string> target = PathForWrite(dosName);
  if (!target) return Failed(kPathNotFound, dosName, std::strerror(ENOENT));
  struct stat st;
  if (::stat(target->c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return FailedWithErrno(kAccessDenied, dosName, EISDIR);
    if (!S_ISREG(st.st_mode)) return Failed(kAccessDenied, dosName, "not an ordinary file");
    if (IsReadOnly(st)) return Failed(kAccessDenied, dosName, "read-only file");
  }
  // The replacement is made beside it and renamed over it, and a delete removes its entry:
  // either needs the right to write in the directory.
  std::string dir = DirectoryOf(*target);
  if (::access(dir.empty() ? "." : dir.c_str(), W_OK | X_OK) != 0) {
    int err = errno;
    return FailedWithErrno(OpenErrorCode(err) == kPathNotFound ? kPathNotFound : kAccessDenied,
                           dosName, err);
  }
  return kOk;
}

IoError DeleteFile(std::string_view dosName) {
  NoteFailure(kOk, "");
  std::optional<std::string> host = FindPath(dosName);
  if (!host) return Failed(kFileNotFound, dosName, std::strerror(ENOENT));
  struct stat st;
  if (IsDirectory(*host)) return FailedWithErrno(kAccessDenied, dosName, EISDIR);
  if (::stat(host->c_str(), &st) == 0 && IsReadOnly(st)) {
    return Failed(kAccessDenied, dosName, "read-only file");
  }
  if (::unlink(host->c_str()) == 0) return kOk;
  int err = errno;
  return FailedWithErrno(err == ENOENT ? kFileNotFound : kAccessDenied, dosName, err);
}

}  // namespace platform
