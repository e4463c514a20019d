// Windows keeps no mount table of this kind: a share's locks are the server's. Nor does it tell
// the current directory of another program.
#include "platform/face/sysmounts.h"

namespace platform::sys {

std::optional<std::string> RealPath(std::string_view dir) {
  return std::string(dir);
}

std::optional<std::string> MountTable() {
  return std::nullopt;
}

std::vector<long> OtherProgramsNamed(std::string_view) {
  return {};
}

std::string WorkingDirectoryOf(long) {
  return "";
}

}  // namespace platform::sys
