// The operating system's file primitives, which the DOS file services are built on: how a DOS
// name is found on this system, a file's kind and attributes, opening, reading, creating a new
// file, writing all of a buffer, flushing to disk, renaming, deleting, listing a directory, and
// a lock file's lock.
// Each call that fails says how, in the classes that DOS's error codes are told by, with the
// errno it stands for and this system's own words for it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"

namespace platform::sys {

// The class of a failed call, as the DOS error codes tell them apart.
enum class FaultKind {
  kFileNotFound,
  kPathNotFound,
  kAccessDenied,
  kExists,  // a new file's name is taken
  kOther,   // any other failure: a write error where a file is changed
};

// How a call failed.
struct Fault {
  FaultKind kind = FaultKind::kOther;
  int err = 0;         // the C library's errno that the failure stands for
  std::string reason;  // this system's words for it ("Permission denied")
};

// What a call that gives nothing back but its failure gives.
using Done = Result<void, Fault>;

// The words for an errno, as this system gives them.
std::string ErrnoReason(int err);
// A failure of the class with the errno's words.
Fault FaultOfErrno(FaultKind kind, int err);

// The errno of a read whose handle a network share dropped (ESTALE, or its stand-in).
int StaleHandleErrno();

// DOS names on this system. The host path of an existing file or directory named by a DOS name.
std::optional<std::string> FindPath(std::string_view dosName);
// The host path under which a file of this DOS name is written (an existing file's own name).
std::optional<std::string> PathForWrite(std::string_view dosName);
// The full host path at which a DOS name is looked for, for the sysop's reports.
std::string PathLookedAt(std::string_view dosName);
// The host path of the file to open for reading, or the failure of a name that names none.
Result<std::string, Fault> PathForReading(std::string_view dosName);

// Host paths: the directory of one ("" for the current one), its last component, and a
// directory joined with a name.
std::string DirectoryOf(const std::string& hostPath);
std::string BaseOf(const std::string& hostPath);
std::string Join(const std::string& dir, const std::string& name);

enum class FileType { kRegular, kDirectory, kOther };

struct FileInfo {
  FileType type = FileType::kOther;
  bool readOnly = false;    // DOS's read-only attribute: nobody may write it
  uint32_t attributes = 0;  // what a replacement takes over of the old file
  uint64_t size = 0;        // 0 where the system does not tell
};

// What is at a host path, or nothing when there is nothing.
std::optional<FileInfo> Stat(const std::string& hostPath);

// An open file: a descriptor, or a HANDLE on Windows; kNoFile for none.
using FileHandle = intptr_t;
constexpr FileHandle kNoFile = -1;

// Opens an existing file for reading, never blocking and never keeping other programs out.
Result<FileHandle, Fault> OpenForReading(const std::string& hostPath);
// What an open file is.
Result<FileInfo, Fault> Inspect(FileHandle file);
// Reads up to size bytes: how many were read, 0 at the end of the file.
Result<size_t, Fault> ReadSome(FileHandle file, char* buffer, size_t size);
// Creates a file that did not exist, for writing; a name that was taken fails as kExists.
Result<FileHandle, Fault> CreateNew(const std::string& hostPath);
// Writes every byte, through interrupted and partial writes.
Done WriteAll(FileHandle file, std::string_view bytes);
// Flushes the file's bytes to disk.
Done Sync(FileHandle file);
Done Close(FileHandle file);
// What a replacement takes over of the file it replaces: the permission bits, given to the new
// file while it is open, before it is written (POSIX); the hidden and system attributes, given
// to it once closed, where a replacement that cannot take them is still made (Windows). Each
// system does its own and leaves the other call empty.
Done CarryModeBits(const FileInfo& old, FileHandle file);
void CarryFileAttributes(const FileInfo& old, const std::string& hostPath);
// Renames a file over another, once the target is no longer held open by anyone who keeps it
// from being replaced.
Done Rename(const std::string& from, const std::string& to);
// Flushes a directory's entries to disk, so that a rename in it survives a power cut.
Done SyncDirectory(const std::string& dir);
Done RemoveFile(const std::string& hostPath);
// The names in a directory, or nothing when it cannot be listed.
std::optional<std::vector<std::string>> ListDirectory(const std::string& dir);
// Whether this program may create files in the directory, as the system tells it without a
// change (the failure says why not); nothing where the system tells it only by trying.
std::optional<Done> MayCreateIn(const std::string& dir);

// A lock file shared between nodes: an exclusive lock on the whole of it that also holds
// between machines on a network share, and what the holder keeps in it.
// Opens the lock file at hostPath for reading and writing, creating it writable by every user
// the umask lets write it, without waiting; a name that is itself a symbolic link is never
// followed. Fails with its errno and words, or with no errno and "is a symbolic link" or "not an
// ordinary file".
Result<FileHandle, Fault> OpenLockFile(const std::string& hostPath);
// Waits until the whole file, however long it grows, is locked for this process. Gives the
// handle that holds the lock, which on Windows may be one this process holds already on the
// same file (opened is then closed); the failure, opened closed, when the file system keeps no
// such locks.
Result<FileHandle, Fault> LockWhole(FileHandle opened);
// Lets go of the lock (with the last of this process's holders of it on Windows) and closes
// the handle, and reader when there is one.
void Unlock(FileHandle locked, FileHandle reader);
// What the locked file holds, up to 64 KiB, read as the file is now (past a share client's
// cache); reader is the handle it is read through, opened at the first read where the system
// needs one and kept until the lock goes. Nothing when it cannot be read.
std::optional<std::string> ReadLocked(FileHandle locked, FileHandle& reader);
// Replaces what the locked file holds, in place; with sync, waits until the file system has
// it. The failure is the errno.
Result<void, int> WriteLocked(FileHandle locked, std::string_view bytes, bool sync);

// A door server's node numbers: a lock file per number in the door directory's run directory,
// each held by the node that took it and dropped by the system when that node ends.
// Locks the whole of the opened lock file for this process when no other process holds it,
// without waiting: the handle that holds it, or none (opened closed) while another holds it;
// the failure, opened closed, where the file system keeps no such locks.
Result<std::optional<FileHandle>, Fault> TryLockWhole(FileHandle opened);
// Makes the directory at hostPath when it is missing, for this user alone where the system has
// modes; fails when it cannot be made, or when what is there is no directory of this user's (a
// symbolic link is none).
Done MakeRunDirectory(const std::string& hostPath);

// This machine's name, as the system gives it ("" when it gives none), this process's id, and
// whether a process of this machine is still running.
std::string MachineName();
long ProcessId();
bool ProcessRunning(long pid);

}  // namespace platform::sys
