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

HandOverResult HandOverAndWait(int fd, const std::vector<std::string>& argv) {
  HandOverResult result;
  result.error = sys::LetProgramsInherit(fd);
  if (!result.error.empty()) {
    HangUp(fd);
    return result;
  }
  sys::ProgramEnd end = sys::RunWithLineAndWait(argv);
  result.started = end.started;
  result.exitCode = end.exitCode;
  result.error = end.error;
  HangUp(fd);
  return result;
}

}  // namespace platform
