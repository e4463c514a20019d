// mfconfig: the configuration utility of the Moonflip door.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "config/mfconfig.h"
#include "platform/pc.h"
#include "platform/program.h"
#include "platform/usage.h"

namespace {

// Sorts the command line into text answers, sealing and the interactive menu. Help and version are
// tried first, then a lone --seal, then any parameters left over. Only when none of these ends the
// run is a Pc made and the menu started on it.
constexpr const char* kUsage =
    "usage: mfconfig\n"
    "       mfconfig --seal\n"
    "       mfconfig --help | --version | /?\n"
    "\n"
    "The sysop's menu for the Moonflip door directory (the current directory): C asks for the\n"
    "BBS's and the game's settings, X writes MOONFLIP.CTL and MOONFLIP.CFG from them (the lines\n"
    "of MOONFLIP.CTL added by hand stay), Q ends without writing, R deletes the standings so\n"
    "that play starts afresh.\n"
    "\n"
    "--seal takes the standings' files as they are now, once they were changed without the\n"
    "lock (by hand, or by a node on a share whose locks stay on one machine), so that the\n"
    "doors' commits stop refusing them. Stop every node first, on every machine: it refuses\n"
    "while a node of this machine runs in the directory.\n";

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (std::optional<std::string> answer = platform::HelpOrVersion(args, "mfconfig", kUsage)) {
    std::fputs(answer->c_str(), stdout);
    return 0;
  }
  // Sealing needs --seal as the sole parameter: "--seal now" has size 2, so it goes on to the
  // parameter check below. Seal's return value becomes the exit code.
  if (args.size() == 1 && args[0] == "--seal") return mfconfig::Seal();
  if (std::optional<platform::UsageAnswer> answer =
          platform::AnswerNoParameters(args, "mfconfig", kUsage)) {
    std::fputs(answer->out.c_str(), stdout);
    std::fputs(answer->err.c_str(), stderr);
    return answer->exitCode;
  }
  std::unique_ptr<platform::Pc> pc = platform::MakeHostPc();
  // The lambda borrows the Pc, which main owns until RunProgram has returned.
  return platform::RunProgram(*pc, [&] { mfconfig::Run(*pc); });
}
