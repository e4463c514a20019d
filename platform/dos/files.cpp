// DOS file services over the system's file primitives: names found as DOS found them, reads,
// atomic whole-file writes (check, temporary, flush, rename) and deletes, with DOS error codes.
#include "platform/dos/files.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <map>
#include <string>
#include <vector>

#include "platform/face/sysfiles.h"
#include "platform/program.h"

namespace platform {
namespace {

// The failure of an operation on a file, with the file's name and the reason for a run-time
// error's report.
Failure<FileError> Failed(IoError code, std::string_view dosName, std::string_view reason,
                          int sysError = 0) {
  return Fail(FileError{code, sysError, std::string(dosName) + ": " + std::string(reason)});
}

// The same with the reason that errno err gives, in this system's words.
Failure<FileError> FailedWithErrno(IoError code, std::string_view dosName, int err) {
  return Failed(code, dosName, sys::ErrnoReason(err));
}

// The same with the system's own words for its failure.
Failure<FileError> Failed(IoError code, std::string_view dosName, const sys::Fault& fault,
                          int sysError = 0) {
  return Failed(code, dosName, fault.reason, sysError);
}

// The DOS error code of a failed call: any failure but the three is a write error.
IoError CodeOf(const sys::Fault& fault) {
  switch (fault.kind) {
    case sys::FaultKind::kFileNotFound:
      return kFileNotFound;
    case sys::FaultKind::kPathNotFound:
      return kPathNotFound;
    case sys::FaultKind::kAccessDenied:
      return kAccessDenied;
    default:
      return kWriteError;
  }
}

// This host's name as it stands in temporary files' names: no path separators, "host" when the
// system gives none.
std::string HostNameForFiles(std::string name) {
  if (name.empty()) return "host";
  for (char& c : name) {
    if (c == '/' || c == '\\') c = '-';
  }
  return name;
}

// The start of the name of a temporary file beside base: ".BASE.HOST.PID."; a counter and ".tmp"
// follow.
std::string TemporaryStem(std::string_view base, std::string_view host, unsigned long pid) {
  return "." + std::string(base) + "." + std::string(host) + "." + std::to_string(pid) + ".";
}

bool AllDigits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// True when name is a temporary of base, of any writer on any host (".BASE.HOST.PID.N.tmp").
bool TemporaryOf(std::string_view name, std::string_view base) {
  constexpr std::string_view kSuffix = ".tmp";
  const std::string stem = "." + std::string(base) + ".";
  if (name.size() <= stem.size() + kSuffix.size() || name.substr(0, stem.size()) != stem ||
      name.substr(name.size() - kSuffix.size()) != kSuffix) {
    return false;
  }
  // HOST.PID.N between them: a counter and a process id, each all digits, after a host.
  std::string_view rest = name.substr(stem.size(), name.size() - stem.size() - kSuffix.size());
  for (int field = 0; field < 2; ++field) {
    size_t dot = rest.rfind('.');
    if (dot == std::string_view::npos || !AllDigits(rest.substr(dot + 1))) return false;
    rest = rest.substr(0, dot);
  }
  return !rest.empty();
}

// The process id of the writer of a temporary of this host (".NAME.HOST.PID.N.tmp"), or 0 for
// any other name.
long TemporaryWriter(std::string_view name, std::string_view hostName) {
  constexpr std::string_view kSuffix = ".tmp";
  if (name.size() <= kSuffix.size() || name[0] != '.' ||
      name.substr(name.size() - kSuffix.size()) != kSuffix) {
    return 0;
  }
  name.remove_suffix(kSuffix.size());
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || !AllDigits(name.substr(dot + 1))) return 0;
  name = name.substr(0, dot);
  dot = name.rfind('.');
  if (dot == std::string_view::npos) return 0;
  std::string_view pid = name.substr(dot + 1);
  if (!AllDigits(pid) || pid.size() > 9) return 0;
  name = name.substr(0, dot);
  std::string host = "." + std::string(hostName);
  // A name of its own must stand before the host: ".X.HOST".
  if (name.size() <= host.size() + 1 || name.substr(name.size() - host.size()) != host) return 0;
  return std::stol(std::string(pid));
}

// This host's name as it stands in temporary files' names, so that writers on other machines
// sharing the directory are told apart from this one's.
const std::string& ThisHost() {
  static const std::string name = HostNameForFiles(sys::MachineName());
  return name;
}

// Removes the temporaries of the file base (of any file when base is empty) that writers of
// this host left in dir when they died before their rename. A running writer's own, those of
// other hosts and those of other files stay: a commit's temporaries wait, past its writer's end,
// for the next holder of the lock to put them in place.
void RemoveStaleTemporaries(const std::string& dir, const std::string& base) {
  std::optional<std::vector<std::string>> names = sys::ListDirectory(dir);
  if (!names) return;
  const long self = sys::ProcessId();
  for (const std::string& name : *names) {
    if (!base.empty() && !TemporaryOf(name, base)) continue;
    long pid = TemporaryWriter(name, ThisHost());
    if (pid > 0 && pid != self && !sys::ProcessRunning(pid)) {
      (void)sys::RemoveFile(sys::Join(dir, name));
    }
  }
}

// A temporary file made beside its target: its handle and its host path.
struct Temporary {
  sys::FileHandle file = sys::kNoFile;
  std::string path;
};

// Creates a temporary file beside target, under a name no other writer (another node, on this
// machine or another, another thread of this one) can be using.
Result<Temporary, sys::Fault> CreateTemporary(const std::string& target) {
  static std::atomic<unsigned> counter{0};
  std::string dir = sys::DirectoryOf(target);
  std::string stem = TemporaryStem(sys::BaseOf(target), ThisHost(),
                                   static_cast<unsigned long>(sys::ProcessId()));
  for (;;) {
    std::string path = sys::Join(dir, stem + std::to_string(counter++) + ".tmp");
    Result<sys::FileHandle, sys::Fault> file = sys::CreateNew(path);
    if (file) return Temporary{*file, std::move(path)};
    if (file.error().kind != sys::FaultKind::kExists) return Fail(file.error());
  }
}

}  // namespace

const int kStaleHandleError = sys::StaleHandleErrno();

std::optional<std::string> FindPath(std::string_view dosName) {
  return sys::FindPath(dosName);
}

std::optional<std::string> PathForWrite(std::string_view dosName) {
  return sys::PathForWrite(dosName);
}

std::string PathLookedAt(std::string_view dosName) {
  return sys::PathLookedAt(dosName);
}

FileReader::~FileReader() {
  if (fd_ != sys::kNoFile) (void)sys::Close(fd_);
}

FileResult FileReader::Open(std::string_view dosName) {
  FileResult opened = OpenFile(dosName);
  if (opened) return opened;
  FileError error = opened.error();
  if (error.sysError == 0) error.sysError = error.code == kAccessDenied ? EACCES : ENOENT;
  return Fail(std::move(error));
}

FileResult FileReader::OpenFile(std::string_view dosName) {
  if (fd_ != sys::kNoFile) (void)sys::Close(fd_);
  fd_ = sys::kNoFile;
  name_ = std::string(dosName);
  Result<std::string, sys::Fault> host = sys::PathForReading(dosName);
  if (!host) return Failed(CodeOf(host.error()), dosName, host.error());

  Result<sys::FileHandle, sys::Fault> opened = sys::OpenForReading(*host);
  if (!opened) {
    // A file that cannot be opened, for whatever reason, is refused, never a read error: the
    // callers tell "cannot open" (a message) from "failed while reading" (a run-time error).
    const sys::Fault& fault = opened.error();
    IoError code = CodeOf(fault);
    return Failed(code == kWriteError ? kAccessDenied : code, dosName, fault, fault.err);
  }
  const sys::FileHandle file = *opened;
  Result<sys::FileInfo, sys::Fault> inspected = sys::Inspect(file);
  if (!inspected) {
    (void)sys::Close(file);
    return Failed(kAccessDenied, dosName, inspected.error(), inspected.error().err);
  }
  const sys::FileInfo& info = *inspected;
  // What is not an ordinary file (a FIFO, a device, a directory) is refused.
  if (info.type != sys::FileType::kRegular) {
    (void)sys::Close(file);
    if (info.type == sys::FileType::kDirectory) {
      return FailedWithErrno(kAccessDenied, dosName, EISDIR);
    }
    return Failed(kAccessDenied, dosName, "not an ordinary file");
  }
  fd_ = file;
  openedSize_ = static_cast<size_t>(info.size);
  return {};
}

FileResult FileReader::Read(std::string& bytes, size_t maxBytes) {
  bytes.clear();
  if (fd_ == sys::kNoFile) {
    return Failed(kNotOpenForReading, name_, sys::ErrnoReason(EBADF), EBADF);
  }
  bytes.resize(maxBytes);
  Result<size_t, sys::Fault> got = sys::ReadSome(fd_, bytes.data(), maxBytes);
  if (!got) {
    bytes.clear();
    return Failed(kReadError, name_, got.error(), got.error().err);
  }
  bytes.resize(*got);
  return {};
}

FileResult StageWholeFile(std::string_view dosName, std::string_view bytes,
                          std::string& temporary) {
  temporary.clear();
  std::optional<std::string> target = sys::PathForWrite(dosName);
  if (!target) return FailedWithErrno(kPathNotFound, dosName, ENOENT);

  std::optional<sys::FileInfo> old = sys::Stat(*target);
  if (old && old->type == sys::FileType::kDirectory) {
    return FailedWithErrno(kAccessDenied, dosName, EISDIR);
  }
  if (old && old->readOnly) return Failed(kAccessDenied, dosName, "read-only file");

  RemoveStaleTemporaries(sys::DirectoryOf(*target), sys::BaseOf(*target));
  Result<Temporary, sys::Fault> made = CreateTemporary(*target);
  if (!made) return Failed(CodeOf(made.error()), dosName, made.error());
  const Temporary& temp = *made;

  // The old file's attributes carry over to its replacement.
  sys::Done written = old ? sys::CarryModeBits(*old, temp.file) : sys::Done{};
  if (written) written = sys::WriteAll(temp.file, bytes);
  if (written) written = sys::Sync(temp.file);
  if (sys::Done closed = sys::Close(temp.file); !closed && written) written = closed;
  if (!written) {
    (void)sys::RemoveFile(temp.path);
    return FailedWithErrno(kWriteError, dosName, written.error().err);
  }
  if (old) sys::CarryFileAttributes(*old, temp.path);
  temporary = sys::BaseOf(temp.path);
  return {};
}

FileResult PutStagedFile(std::string_view dosName, const std::string& temporary) {
  std::optional<std::string> target = sys::PathForWrite(dosName);
  if (!target) return FailedWithErrno(kPathNotFound, dosName, ENOENT);
  std::string dir = sys::DirectoryOf(*target);
  if (sys::Done renamed = sys::Rename(sys::Join(dir, temporary), *target); !renamed) {
    return Failed(CodeOf(renamed.error()), dosName, renamed.error());
  }
  if (sys::Done synced = sys::SyncDirectory(dir); !synced) {
    return FailedWithErrno(kWriteError, dosName, synced.error().err);
  }
  return {};
}

void DropStagedFile(std::string_view dosName, const std::string& temporary) {
  std::optional<std::string> target = sys::PathForWrite(dosName);
  if (target) (void)sys::RemoveFile(sys::Join(sys::DirectoryOf(*target), temporary));
}

void RemoveDeadWritersTemporaries(std::string_view dosName) {
  if (std::optional<std::string> target = sys::PathForWrite(dosName)) {
    RemoveStaleTemporaries(sys::DirectoryOf(*target), "");
  }
}

std::vector<std::pair<std::string, std::string>> TemporariesBeside(
    const std::vector<std::string>& dosNames) {
  std::vector<std::pair<std::string, std::string>> found;
  // Per directory, the files of these names in it: each directory is listed once.
  std::map<std::string, std::vector<std::pair<std::string, std::string>>> byDirectory;
  for (const std::string& name : dosNames) {
    if (std::optional<std::string> target = sys::PathForWrite(name)) {
      byDirectory[sys::DirectoryOf(*target)].emplace_back(name, sys::BaseOf(*target));
    }
  }
  for (const auto& [dir, files] : byDirectory) {
    std::optional<std::vector<std::string>> names = sys::ListDirectory(dir);
    if (!names) continue;
    for (const std::string& entry : *names) {
      for (const auto& [name, base] : files) {
        if (TemporaryOf(entry, base)) found.emplace_back(name, entry);
      }
    }
  }
  return found;
}

FileResult WriteWholeFile(std::string_view dosName, std::string_view bytes) {
  std::string temporary;
  if (FileResult staged = StageWholeFile(dosName, bytes, temporary); !staged) return staged;
  FileResult put = PutStagedFile(dosName, temporary);
  if (put) return put;
  DropStagedFile(dosName, temporary);
  // The temporary was there a moment ago: a rename that finds no file is a failed write.
  if (put.error().code == kFileNotFound) return FailedWithErrno(kWriteError, dosName, ENOENT);
  return put;
}

FileResult CheckChangeable(std::string_view dosName) {
  std::optional<std::string> target = sys::PathForWrite(dosName);
  if (!target) return FailedWithErrno(kPathNotFound, dosName, ENOENT);
  if (std::optional<sys::FileInfo> info = sys::Stat(*target)) {
    if (info->type == sys::FileType::kDirectory) {
      return FailedWithErrno(kAccessDenied, dosName, EISDIR);
    }
    if (info->type != sys::FileType::kRegular) {
      return Failed(kAccessDenied, dosName, "not an ordinary file");
    }
    if (info->readOnly) return Failed(kAccessDenied, dosName, "read-only file");
  }
  // The replacement is made beside it and renamed over it, and a delete removes its entry:
  // either needs the right to write in the directory. Where the system cannot tell that
  // without trying, a temporary such as the replacement's is made there and removed again.
  std::optional<sys::Done> may = sys::MayCreateIn(sys::DirectoryOf(*target));
  if (!may) {
    Result<Temporary, sys::Fault> made = CreateTemporary(*target);
    if (made) {
      (void)sys::Close(made->file);
      (void)sys::RemoveFile(made->path);
      may = sys::Done{};
    } else {
      may = sys::Done{Fail(made.error())};
    }
  }
  if (!*may) {
    const sys::Fault& refused = may->error();
    return Failed(CodeOf(refused) == kPathNotFound ? kPathNotFound : kAccessDenied, dosName,
                  refused);
  }
  return {};
}

FileResult DeleteFile(std::string_view dosName) {
  std::optional<std::string> host = sys::FindPath(dosName);
  if (!host) return FailedWithErrno(kFileNotFound, dosName, ENOENT);
  std::optional<sys::FileInfo> info = sys::Stat(*host);
  if (info && info->type == sys::FileType::kDirectory) {
    return FailedWithErrno(kAccessDenied, dosName, EISDIR);
  }
  if (info && info->readOnly) return Failed(kAccessDenied, dosName, "read-only file");
  sys::Done removed = sys::RemoveFile(*host);
  if (removed) return {};
  const sys::Fault& fault = removed.error();
  return Failed(fault.kind == sys::FaultKind::kFileNotFound ? kFileNotFound : kAccessDenied,
                dosName, fault);
}

void RunError(const FileError& error, std::source_location where) {
  RunError(error.code, error.note, where);
}

bool FileExists(std::string_view dosName) {
  return FindPath(dosName).has_value();
}

ReadResult ReadWholeFile(std::string_view dosName, size_t maxBytes) {
  FileReader reader;
  if (FileResult opened = reader.Open(dosName); !opened) return Fail(opened.error());
  // Pieces of the file's size (and a byte more, to find its end), not of the most ever read: a
  // buffer of that most, filled once, would stay in every node's resident memory.
  const size_t size = reader.OpenedSize();
  const size_t pieceSize = size > 0 ? std::min(maxBytes, size + 1) : maxBytes;
  FileBytes file;
  std::string piece;
  for (;;) {
    // At the bound, one byte more tells whether the file goes on.
    const size_t room = maxBytes - file.bytes.size();
    if (FileResult read = reader.Read(piece, room > 0 ? std::min(pieceSize, room) : 1); !read) {
      return Fail(read.error());
    }
    if (piece.empty()) break;
    if (room == 0) {
      file.cutShort = true;
      break;
    }
    file.bytes += piece;
  }
  return file;
}

}  // namespace platform
