// The door directory's place: the programs of this machine that run in it, and whether the file
// system that holds it shares its record locks between machines, from the system's mount table: a network share whose client grants every lock on its own machine
// (sshfs; NFS mounted without its lock service or with local locks; SMB without byte-range locks)
// lets nodes on two machines commit at once, each over the other's results.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// A mount as the mount table gives it: where, its file system type and its options (the
// mount's and the file system's own, comma-separated).
struct MountEntry {
  std::string mountPoint;
  std::string type;
  std::string options;
};

// The mount that holds path (an absolute path with no symbolic links), from the text of a Linux
// mountinfo table: the one with the longest mount point above it, the last one listed of those.
std::optional<MountEntry> MountHolding(std::string_view mountinfo, std::string_view path);

// Why a mount of this type and options keeps its locks to one machine; empty when it shares them
// or is not known to keep them.
std::string LocksKeptLocal(const MountEntry& mount);

// The same for the file system that holds the directory, by this system's mount table; empty
// where the system keeps none that tells.
std::string DirectoryLocksKeptLocal(std::string_view dir);

// The process ids of the other running programs of this name (the file name of their program,
// "moonflip") whose current directory is dir, on this machine; none where the system does not
// tell.
std::vector<long> ProgramsWorkingIn(std::string_view dir, std::string_view program);

}  // namespace platform
