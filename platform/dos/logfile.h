// Appending whole lines to a log file that several programs (the door on every node) share.
#pragma once
#include <string>
#include <string_view>

namespace platform {

// Appends the line and a line end to the file at path, creating it when it is missing. The path
// is the host's own, taken as given (no DOS name rules). The whole line goes out in one write to
// a file opened for appending, so that lines written by several programs at once never mix.
// Never waits: a file that cannot take the line at once (a pipe nobody reads) does not get it.
// Returns an empty text when the line was written, else what failed and why.
[[nodiscard]] std::string AppendLine(const std::string& path, std::string_view line);

}  // namespace platform
