// DOS file services on a POSIX file system.
//
// Names are DOS names: "\" and "/" both separate components, a leading drive letter ("C:") is
// dropped, and every component of an existing file is found without regard to case, so
// "moonflip.cfg" finds MOONFLIP.CFG. A new file is created under its upper-case name.
// Every write replaces the whole file atomically. Results carry DOS error codes.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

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

// True when a directory entry of that name exists (any attribute).
bool FileExists(std::string_view dosName);

struct ReadResult {
  int error = kOk;    // an IoError
  std::string bytes;  // the whole file when error is kOk
};

// Reads the whole file. Opening for reading never keeps other programs out.
ReadResult ReadWholeFile(std::string_view dosName);

// Replaces the whole file atomically: a temporary file in the same directory, flushed to disk,
// renamed over the old one. A read-only file (no write permission bit) is not replaced:
// kAccessDenied. Returns an IoError.
int WriteWholeFile(std::string_view dosName, std::string_view bytes);

// Deletes the file when it exists. Returns kOk, kFileNotFound or kAccessDenied (a directory,
// or a read-only file: one without any write permission bit).
int DeleteFile(std::string_view dosName);

}  // namespace platform
