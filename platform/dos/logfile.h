// Appending whole lines to a log file that several programs (the door on every node) share.
#pragma once
#include <string>
#include <string_view>

#include "platform/result.h"

namespace platform {

// Appends the line and a line end to the file at path, creating it when it is missing. The path
// is the host's own, taken as given (no DOS name rules); a name that is itself a symbolic link
// (a reparse point on Windows) is refused, never followed. The whole line goes out in one write
// to a file opened for appending, so that lines written by several programs at once never mix;
// a line that a full file system takes only in part is taken back (or, where it cannot be, ended),
// so that the next line does not join it. Never waits on the file: one that cannot take the line
// at once (a pipe nobody reads) does not get it, and a writer's turn is waited for only briefly.
// Fails with what failed and why.
Result<void, std::string> AppendLine(const std::string& path, std::string_view line);

}  // namespace platform
