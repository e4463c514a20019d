// File primitives on POSIX: each failure classed by its errno and worded by strerror.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/face/sysfiles.h"

namespace platform::sys {
namespace {

FaultKind KindOf(int err) {
  switch (err) {
    case ENOENT:
      return FaultKind::kFileNotFound;
    case ENOTDIR:
      return FaultKind::kPathNotFound;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
      return FaultKind::kAccessDenied;
    default:
      return FaultKind::kOther;
  }
}

// The failure of the last call, classed by its errno.
Failure<Fault> LastFault() {
  int err = errno;
  return Fail(FaultOfErrno(KindOf(err), err));
}

// The failure of the last call where any failure is a write error.
Failure<Fault> LastWriteFault() {
  return Fail(FaultOfErrno(FaultKind::kOther, errno));
}

// DOS's read-only attribute: a file that nobody may write. DOS refused to delete or recreate
// such a file (access denied), whoever asked, so the check is on the mode bits alone and holds
// for root too.
FileInfo InfoOf(const struct stat& st) {
  FileInfo info;
  info.type = S_ISREG(st.st_mode)   ? FileType::kRegular
              : S_ISDIR(st.st_mode) ? FileType::kDirectory
                                    : FileType::kOther;
  info.readOnly = S_ISREG(st.st_mode) && (st.st_mode & 0222) == 0;
  info.attributes = static_cast<uint32_t>(st.st_mode);
  info.size = static_cast<uint64_t>(st.st_size);
  return info;
}

}  // namespace

std::string ErrnoReason(int err) {
  return std::strerror(err);
}

Fault FaultOfErrno(FaultKind kind, int err) {
  return Fault{kind, err, ErrnoReason(err)};
}

int StaleHandleErrno() {
  return ESTALE;
}

std::optional<FileInfo> Stat(const std::string& hostPath) {
  struct stat st;
  if (::stat(hostPath.c_str(), &st) != 0) return std::nullopt;
  return InfoOf(st);
}

Result<FileHandle, Fault> OpenForReading(const std::string& hostPath) {
  // Opened without blocking, so that a FIFO or a device of the name cannot hold the program in
  // the open.
  int fd = ::open(hostPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return LastFault();
  return FileHandle{fd};
}

Result<FileInfo, Fault> Inspect(FileHandle file) {
  struct stat st;
  if (::fstat(static_cast<int>(file), &st) != 0) {
    return Fail(FaultOfErrno(FaultKind::kAccessDenied, errno));
  }
  return InfoOf(st);
}

Result<size_t, Fault> ReadSome(FileHandle file, char* buffer, size_t size) {
  for (;;) {
    ssize_t n = ::read(static_cast<int>(file), buffer, size);
    if (n >= 0) return static_cast<size_t>(n);
    if (errno != EINTR) return Fail(FaultOfErrno(FaultKind::kOther, errno));
  }
}

Result<FileHandle, Fault> CreateNew(const std::string& hostPath) {
  int fd = ::open(hostPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0 && errno == EEXIST) return Fail(FaultOfErrno(FaultKind::kExists, errno));
  if (fd < 0) return LastFault();
  return FileHandle{fd};
}

Done WriteAll(FileHandle file, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(static_cast<int>(file), bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return LastWriteFault();
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

Done Sync(FileHandle file) {
  if (::fsync(static_cast<int>(file)) != 0) return LastWriteFault();
  return {};
}

Done Close(FileHandle file) {
  if (::close(static_cast<int>(file)) != 0) return LastWriteFault();
  return {};
}

// The old file's permission bits carry over to its replacement.
Done CarryModeBits(const FileInfo& old, FileHandle file) {
  const mode_t mode = static_cast<mode_t>(old.attributes & 0777);
  if (::fchmod(static_cast<int>(file), mode) != 0) return LastWriteFault();
  return {};
}

void CarryFileAttributes(const FileInfo&, const std::string&) {}

Done Rename(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return LastFault();
  return {};
}

// File systems that cannot sync a directory answer EINVAL, which is no failure of the write.
Done SyncDirectory(const std::string& dir) {
  int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return {};
  Done synced;
  if (::fsync(fd) != 0 && errno != EINVAL) synced = LastWriteFault();
  ::close(fd);
  return synced;
}

Done RemoveFile(const std::string& hostPath) {
  if (::unlink(hostPath.c_str()) != 0) return LastFault();
  return {};
}

std::optional<std::vector<std::string>> ListDirectory(const std::string& dir) {
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) return std::nullopt;
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(d)) names.emplace_back(entry->d_name);
  ::closedir(d);
  return names;
}

std::optional<Done> MayCreateIn(const std::string& dir) {
  if (::access(dir.empty() ? "." : dir.c_str(), W_OK | X_OK) == 0) return Done{};
  return Done{LastFault()};
}

std::string MachineName() {
  char buffer[256] = {};
  if (::gethostname(buffer, sizeof buffer - 1) != 0) return "";
  return buffer;
}

long ProcessId() {
  return static_cast<long>(::getpid());
}

bool ProcessRunning(long pid) {
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH;
}

}  // namespace platform::sys
