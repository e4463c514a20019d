// Windows keeps no mount table of this kind: a share's locks are the server's.
#include "platform/dos/mounts.h"

namespace platform {

std::string DirectoryLocksKeptLocal(std::string_view) {
  return "";
}

std::vector<long> ProgramsWorkingIn(std::string_view, std::string_view) {
  return {};
}

}  // namespace platform
