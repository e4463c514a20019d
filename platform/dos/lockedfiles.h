// Files read and written under the lock file, with the commit record that the holders keep in it.
//
// Each holder that writes or deletes a file under the lock leaves a record of it in the lock file:
// a generation number and, per file, its size and a hash as written (or that it is gone). The
// next holder, on this machine or another sharing the directory, reads the record before it
// reads those files, and reads each again until it matches: a network share's client may serve a
// copy cached from before the last holder's rename for a moment, and a commit merged into that
// copy would write over what the last holder committed. A file that never matches within the
// settle time is an error that says the share served an old copy; nothing is written then.
//
// A read that meets a handle gone stale (ESTALE), or a file that the record says is there but is
// not found for a moment, is tried again the same way before it counts as the failure it is.
//
// A lock file that holds no record (empty, as older releases leave it, or unreadable) checks
// nothing. Before a file is replaced the record names both its old and its new state, so a
// holder that dies between the rename and the record leaves a record that the next holder can
// match either way.
#pragma once
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/filelock.h"
#include "platform/dos/files.h"

namespace platform {

// How long a holder waits for the share to show what the record says, before it gives up.
constexpr std::chrono::milliseconds kSettleTime{3000};

// A file's state as the record keeps it.
struct FileState {
  enum Kind { kAbsent, kPresent, kAny } kind = kAny;
  uint64_t size = 0;
  uint64_t hash = 0;
  bool operator==(const FileState&) const = default;
};

// The hash a file's bytes are recorded with (64-bit FNV-1a).
uint64_t ContentHash(std::string_view bytes);

struct CommitRecord {
  uint64_t generation = 0;
  // Per upper-case DOS name, the states the file may be found in (two while it is replaced).
  std::map<std::string, std::vector<FileState>> files;
};

// The record's text, and the record read back from it; nothing for a lock file that holds none
// or holds it incomplete.
std::string EncodeRecord(const CommitRecord& record);
std::optional<CommitRecord> DecodeRecord(std::string_view text);

// The lock file that the door, mfconfig and mfconvert all take before they touch the data
// files, in the directory those files share.
constexpr const char* kDataLockFile = "MOONFLIP.LCK";

class LockedFiles {
 public:
  // Takes the lock (as FileLock) and reads the record; the process's current LockedFiles until
  // it goes.
  explicit LockedFiles(const std::string& lockName,
                       std::source_location where = std::source_location::current(),
                       std::chrono::milliseconds settle = kSettleTime);
  ~LockedFiles();
  LockedFiles(const LockedFiles&) = delete;
  LockedFiles& operator=(const LockedFiles&) = delete;

  // The LockedFiles this process holds now, or nullptr.
  static LockedFiles* Current();

  // Reads the whole file as ReadWholeFile does, once it matches the record. A file that is not
  // there (and the record agrees) is kFileNotFound; a file that never matches is kReadError,
  // with a note that the share served an old copy.
  [[nodiscard]] ReadResult Read(std::string_view dosName);
  // True when the record allows the file to be there and the share shows it: whether a file is
  // there needs no match of its bytes. Otherwise false, and Read tells what the share shows.
  bool ThereAsRecorded(std::string_view dosName) const;
  // Replaces the whole file as WriteWholeFile does and records it. Returns an IoError.
  [[nodiscard]] IoError Write(std::string_view dosName, std::string_view bytes);
  // Deletes the file as DeleteFile does and records that it is gone. Returns an IoError.
  [[nodiscard]] IoError Delete(std::string_view dosName);

  // The record as this holder read it, with its own changes.
  const CommitRecord& Record() const { return record_; }

 private:
  ReadResult ReadOnce(const std::string& key, std::string_view dosName, bool& settled);
  // Writes the record into the lock file; sync waits until the share holds it.
  IoError StoreRecord(bool sync);
  std::vector<FileState> StatesOf(const std::string& key) const;
  IoError Change(std::string_view dosName, const FileState& next, const std::string* bytes);

  FileLock lock_;
  std::chrono::milliseconds settle_;
  std::string lockName_;
  CommitRecord record_;
  std::map<std::string, ReadResult> verified_;  // what this holder read or wrote, per file
  LockedFiles* outer_ = nullptr;
};

}  // namespace platform
