// Files read and written under the lock file, changed together as one commit, with the commit
// record that the holders keep in the lock file.
//
// Each holder that writes or deletes files under the lock leaves a record of it in the lock file:
// a generation number and, per file, its size and a hash as written (or that it is gone), with
// the state it replaced. The next holder, on this machine or another sharing the directory, reads
// the record before it reads those files, and reads each again until it matches: a network
// share's client may serve a copy cached from before the last holder's rename for a moment, and a
// commit merged into that copy would write over what the last holder committed. A file that
// never matches within the settle time is an error that names the file and what the record
// tells of it (an old copy still served, or a change made without the lock); nothing is written
// then.
//
// A read that meets a handle gone stale (ESTALE), or a file that the record says is there but is
// not found for a moment, is tried again the same way before it counts as the failure it is.
//
// A holder's writes and deletes are one commit: each write is put beside its file under a
// temporary name and flushed, and nothing changes until Commit. Commit then writes into the record
// the files' new states together with the list of the temporaries to rename and the files to
// delete, flushes it (the commit's point of no return), renames and deletes, and writes the record
// again without the list. A holder stopped before that point leaves the files as they were (its
// temporaries are removed by the next commit); one stopped after it leaves the list, and the next
// holder, on any machine, finishes it before it reads anything. So the next holder sees all of a
// commit or none of it.
//
// A lock file that holds no record (empty, as older releases leave it, or unreadable) checks
// nothing.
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
  // Per upper-case DOS name, the states the file may be found in (one, or two in a record that an
  // older release left while it replaced the file).
  std::map<std::string, std::vector<FileState>> files;
  // Per file, the state that its last change replaced: what an old copy served by a share is.
  std::map<std::string, FileState> replaced;
  // A commit past its point of no return and not yet finished: per file, the temporary beside it
  // to rename over it, or "" to delete it.
  std::map<std::string, std::string> pending;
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
  // Takes the lock (as FileLock), reads the record, and finishes a commit that the record lists
  // as under way. A commit that cannot be finished ends the program with a run-time error.
  explicit LockedFiles(const std::string& lockName,
                       std::source_location where = std::source_location::current(),
                       std::chrono::milliseconds settle = kSettleTime);
  // Lets go of the lock; changes not committed are dropped, their temporaries removed.
  ~LockedFiles();
  LockedFiles(const LockedFiles&) = delete;
  LockedFiles& operator=(const LockedFiles&) = delete;

  // Reads the whole file as ReadWholeFile does, once it matches the record, or as this holder
  // has changed it. A file that is not there (and the record agrees) is kFileNotFound; a file
  // that never matches is kReadError, with a note that says why.
  [[nodiscard]] ReadResult Read(std::string_view dosName);
  // True when the record allows the file to be there and the share shows it: whether a file is
  // there needs no match of its bytes. Otherwise false, and Read tells what the share shows.
  bool ThereAsRecorded(std::string_view dosName) const;
  // Puts the whole file's new bytes beside it, flushed, for Commit; a write that leaves the file
  // as this holder read it changes nothing. Fails with the write's own failure.
  FileResult Write(std::string_view dosName, std::string_view bytes);
  // Marks the file to be deleted at Commit. Fails with kFileNotFound when it is not there.
  FileResult Delete(std::string_view dosName);
  // Puts every write and delete since the lock was taken (or since the last Commit) in place, as
  // one. On a failure before the point of no return nothing has changed.
  FileResult Commit();

  // Takes every file the record names as it is now, without checking it, and writes the record
  // of that: what frees a directory whose files were changed without the lock.
  FileResult Seal();

  // The record as this holder read it, with its own commits.
  const CommitRecord& Record() const { return record_; }

 private:
  struct Staged {
    FileState next;
    std::string temporary;         // "" for a delete
    std::optional<FileState> was;  // the state it replaces, when known
  };
  // The state a change of the file replaces, when known.
  std::optional<FileState> WasBefore(const std::string& key) const;
  // Writes the record into the lock file; sync waits until the share holds it.
  FileResult StoreRecord(bool sync);
  std::vector<FileState> StatesOf(const std::string& key) const;
  // Renames and deletes what the record lists as pending, then writes the record without it.
  FileResult FinishPending();
  void RemoveOrphans();

  FileLock lock_;
  std::chrono::milliseconds settle_;
  std::string lockName_;
  CommitRecord record_;
  std::map<std::string, ReadResult> verified_;  // what this holder read or staged, per file
  std::map<std::string, Staged> staged_;
};

}  // namespace platform
