#include "platform/line/handover.h"

#include "platform/face/sysprograms.h"
#include "platform/face/syssockets.h"

namespace platform {
namespace {

// The caller sees the connection end: the BBS has taken its line back and hangs up.
void HangUp(int fd) {
  sys::ShutdownSocket(fd);
  sys::CloseSocket(fd);
}

}  // namespace

Result<int, std::string> HandOverAndWait(int fd, const std::vector<std::string>& argv) {
  if (Result<void, std::string> inherited = sys::LetProgramsInherit(fd); !inherited) {
    HangUp(fd);
    return Fail(inherited.error());
  }
  Result<int, std::string> ended = sys::RunWithLineAndWait(argv);
  HangUp(fd);
  return ended;
}

}  // namespace platform
