// The dos wing: what DOS gave a program beyond the machine: these file services, the reading
// rules of DOS text files, the lock shared between nodes with its record of the last commit,
// the DOS console's input, and the environment with running another program. It uses the face
// and the seam; system headers only in its .cpp files.
//
// DOS file services on a POSIX file system, or natively on Windows.
//
// Names are DOS names: "\" and "/" both separate components, a leading drive letter ("C:") is
// dropped on POSIX (kept on Windows, where it names a drive), and every component of an existing
// file is found without regard to case, so "moonflip.cfg" finds MOONFLIP.CFG. A new file is
// created under its upper-case name. Every write replaces the whole file atomically. Results
// carry DOS error codes, and a failure's reason reads the same on both systems.
//
// Only ordinary files are read: a FIFO, a device or a directory of the name is refused as a file
// that cannot be opened, and opening never blocks. A failure carries the file's name and the
// system's reason, for a run-time error's report (RunError below).
#pragma once
#include <cstdint>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/result.h"

namespace platform {

// I/O error codes as DOS gave them.
enum IoError : int {
  kOk = 0,
  kFileNotFound = 2,
  kPathNotFound = 3,
  kAccessDenied = 5,
  kReadError = 100,
  kWriteError = 101,
  kNotOpenForReading = 104,
  kBadNumber = 106,
};

// The host path of an existing file or directory named by a DOS name, or nothing.
std::optional<std::string> FindPath(std::string_view dosName);

// The host path under which a new file of this DOS name is created: existing directories are
// found without regard to case, the last component is upper-cased (unless a file of that name
// exists in any case, which is then replaced).
std::optional<std::string> PathForWrite(std::string_view dosName);

// The host path, from the root, at which a DOS name is looked for: the directories and the file
// as found without regard to case as far as they exist, the rest as named. For the sysop's
// reports of a file that could not be had.
std::string PathLookedAt(std::string_view dosName);

// True when a directory entry of that name exists (any attribute).
bool FileExists(std::string_view dosName);

// The most bytes a whole-file read takes in. Drop files, the settings and the game's data files
// are a few kilobytes; of a longer file only this much is read and the rest is ignored, as each
// of their readers reads a fixed number of lines or stops at the end of what it holds.
constexpr size_t kMaxWholeFile = 64 * 1024;

// The most bytes of the door's control file that the door and mfconfig read. The sysop writes it
// by hand and its keyword lines may come in any number, so the whole file counts: a file longer
// than this (a log or an image under the name, never a sysop's text) is refused, not read in part.
constexpr size_t kMaxControlFile = 1024 * 1024;

// Why a file service failed: the DOS error code, the system's errno behind a failed open or
// read (ENOENT for a file not there; 0 where none is told), and what failed and why, as a
// run-time error shows it beneath its line ("MOONFLIP.DAT: Permission denied"; empty where
// there is nothing to say).
struct FileError {
  IoError code = kOk;
  int sysError = 0;
  std::string note = {};
};

// Ends the program with the run-time error of a failed file service: its code, and its note as
// the report's second line (program.h's RunError).
[[noreturn]] void RunError(const FileError& error,
                           std::source_location where = std::source_location::current());

// What a file service gives back that gives nothing but its failure.
using FileResult = Result<void, FileError>;

// The DOS error code of a file service's result: kOk when it succeeded.
template <typename T>
IoError CodeOf(const Result<T, FileError>& result) {
  return result ? kOk : result.error().code;
}

// A whole file's bytes.
struct FileBytes {
  std::string bytes;      // the whole file, or its first bytes when cutShort
  bool cutShort = false;  // the file holds more than the bound: bytes are only its beginning
};

using ReadResult = Result<FileBytes, FileError>;

// The errno behind a read of a network share's file whose handle went stale (ESTALE on POSIX;
// Windows's C library has none, and the share's lost-handle errors are given this number).
extern const int kStaleHandleError;

// Reads the whole file, up to maxBytes; cutShort tells that there was more. Opening for reading
// never keeps other programs out.
ReadResult ReadWholeFile(std::string_view dosName, size_t maxBytes = kMaxWholeFile);

// A file read piece by piece, in constant memory whatever its length (screen files).
class FileReader {
 public:
  FileReader() = default;
  ~FileReader();
  FileReader(const FileReader&) = delete;
  FileReader& operator=(const FileReader&) = delete;

  // Opens an ordinary file for reading. Fails with kFileNotFound, kPathNotFound, or
  // kAccessDenied for a file that cannot be opened (unreadable, or not an ordinary file).
  FileResult Open(std::string_view dosName);
  // Reads the next piece of at most maxBytes into bytes; empty at the end of the file. Fails
  // with kReadError (bytes then empty), or kNotOpenForReading.
  FileResult Read(std::string& bytes, size_t maxBytes);
  // The file's size when it was opened; 0 where the system's reader does not tell.
  size_t OpenedSize() const { return openedSize_; }

 private:
  FileResult OpenFile(std::string_view dosName);
  intptr_t fd_ = -1;  // a descriptor, or on Windows a HANDLE (INVALID_HANDLE_VALUE is -1)
  size_t openedSize_ = 0;
  std::string name_;
};

// Replaces the whole file atomically: a temporary file in the same directory, flushed to disk,
// renamed over the old one. A read-only file (no write permission bit) is not replaced:
// kAccessDenied.
//
// A temporary's name holds the writer's host and process, ".NAME.HOST.PID.N.tmp"; a writer
// that died before its rename left one behind, and every write of NAME removes those of this
// host's writers that are no longer running from the directory it writes in.
FileResult WriteWholeFile(std::string_view dosName, std::string_view bytes);

// The two halves of WriteWholeFile, for a writer that puts several files in place as one. Stage
// writes the bytes beside the file under a temporary name (as WriteWholeFile names it) and flushes
// them to disk, and gives that name, without its directory, in temporary. Put renames the
// temporary over the file and flushes the directory: kFileNotFound when there is no such
// temporary (another writer has put it in place already). Drop removes a temporary not put in
// place. A temporary is left to the writer: no other write removes it, whatever became of its
// writer, as it may wait for the next holder of a lock to put it in place.
FileResult StageWholeFile(std::string_view dosName, std::string_view bytes, std::string& temporary);
FileResult PutStagedFile(std::string_view dosName, const std::string& temporary);
void DropStagedFile(std::string_view dosName, const std::string& temporary);
// Removes from the directory of the file the temporaries, of any file, that writers of this host
// left when they died. For a holder of the lock that writes the directory's files, once no
// commit waits to be finished: only then is every such temporary an orphan.
void RemoveDeadWritersTemporaries(std::string_view dosName);
// The temporaries beside these files, of any writer on any host: each with the DOS name of the
// file it is of, as given, and its name without directory.
std::vector<std::pair<std::string, std::string>> TemporariesBeside(
    const std::vector<std::string>& dosNames);

// Whether WriteWholeFile could replace this file and DeleteFile delete it, found out without
// changing anything: kOk when the name is absent, or an ordinary file that is not read-only, in
// a directory this program may create files in. Otherwise kPathNotFound (no such directory) or
// kAccessDenied, noted as the change's own failure would be. For a program that changes several
// files and must change none of them when one cannot be changed.
FileResult CheckChangeable(std::string_view dosName);

// Deletes the file when it exists. Fails with kFileNotFound or kAccessDenied (a directory, or a
// read-only file: one without any write permission bit).
FileResult DeleteFile(std::string_view dosName);

}  // namespace platform
