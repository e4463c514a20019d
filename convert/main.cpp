// mfconvert: converts the previous release's MOONFLIP.CFG.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "convert/mfconvert.h"
#include "platform/pc.h"
#include "platform/program.h"
#include "platform/usage.h"

namespace {

// Answers help, version and stray parameters as text, and otherwise runs the converter on a Pc
// made for the host. The text answers return before that Pc exists, so they touch neither the
// screen nor the settings file.
constexpr const char* kUsage =
    "usage: mfconvert\n"
    "       mfconvert --help | --version | /?\n"
    "\n"
    "Converts the release 2.3 MOONFLIP.CFG of the door directory (the current directory) to\n"
    "the 3.0 layout, asking for the new players' starting points, and deletes the old player\n"
    "file MOONFLIP.USR. A MOONFLIP.CFG already in the 3.0 layout is left as it is. It takes\n"
    "no other parameters.\n";

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (std::optional<std::string> answer = platform::HelpOrVersion(args, "mfconvert", kUsage)) {
    std::fputs(answer->c_str(), stdout);
    return 0;
  }
  // An empty optional means there is nothing to object to and the conversion may go ahead;
  // otherwise the answer carries both texts and the exit code.
  if (std::optional<platform::UsageAnswer> answer =
          platform::AnswerNoParameters(args, "mfconvert", kUsage)) {
    std::fputs(answer->out.c_str(), stdout);
    std::fputs(answer->err.c_str(), stderr);
    return answer->exitCode;
  }
  std::unique_ptr<platform::Pc> pc = platform::MakeHostPc();
  return platform::RunProgram(*pc, [&] { mfconvert::Run(*pc); });
}
