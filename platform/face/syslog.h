// The operating system's primitive for a log that several programs share: bytes appended in one
// piece, which the door's log lines are built on.
#pragma once
#include <string>
#include <string_view>

#include "platform/result.h"

namespace platform::sys {

// Appends the bytes to the file at path (the host's own path, taken as given), creating it when
// it is missing, in one piece whoever else appends; a name that is itself a symbolic link (a
// reparse point on Windows) is refused, never followed. What a full file system takes only in
// part is taken back, or where it cannot be, ended with a line end. Never waits on the file:
// one that cannot take the bytes at once does not get them, and a writer's turn is waited for
// only briefly. The error says what failed and why, in this system's words.
Result<void, std::string> AppendWhole(const std::string& path, std::string_view whole);

}  // namespace platform::sys
