// The operating system's view of where a directory lies: its real path, the mount table that
// tells which file system holds it, and the programs running on this machine.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::sys {

// The absolute path of an existing directory, with no symbolic links ("" is the current one).
std::optional<std::string> RealPath(std::string_view dir);
// The directory's identity, the same from every path to it: its full path as the file system
// resolves it, without a final separator. On Windows links and 8.3 names are followed and the
// path is in upper case, since names match there without regard to case (the full path as written
// when the directory cannot be opened), as the system's UTF-16 units; elsewhere its real path
// (the path as written when there is none), one unit a byte.
std::u16string DirectoryIdentity(std::string_view dir);
// The text of the mount table in Linux's mountinfo form; nothing where the system keeps none
// of that kind (other POSIX systems, Windows, where a share's locks are the server's).
std::optional<std::string> MountTable();
// The process ids of the other running programs of this machine whose program file is named
// program ("moonflip"); none where the system does not tell.
std::vector<long> OtherProgramsNamed(std::string_view program);
// The current directory of a running program; "" where the system does not tell.
std::string WorkingDirectoryOf(long pid);

}  // namespace platform::sys
