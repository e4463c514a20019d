// moonflip: the door program.
#include <cstdio>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include "doorlayer/door.h"
#include "game/menu.h"
#include "platform/dos/files.h"
#include "platform/face/hangup.h"
#include "platform/pc.h"
#include "platform/program.h"
#include "platform/usage.h"

namespace {

constexpr const char* kControlFile = "MOONFLIP.CTL";

constexpr const char* kUsage =
    "usage: moonflip [/L | /M | /S] [/Nnode] [/Pdirectory] [/Cbinding]\n"
    "       moonflip ? | /?\n"
    "       moonflip --help | --version\n"
    "\n"
    "Plays one visit of the Moonflip card game door in the door directory (the current\n"
    "directory), for the caller that the BBS's drop file names. At least one parameter is\n"
    "needed; parameters are taken in upper case.\n"
    "\n"
    "  /L            local logon: the sysop at the keyboard\n"
    "  /M            maintenance logon as SYSTEM MAINT, no questions\n"
    "  /S            read DORINFOn.DEF, whatever the control file's BBSTYPE says\n"
    "  /Nn           node n: names DORINFOn.DEF and shows on the status line\n"
    "  /Pdirectory   the directory of the drop file (default: the door directory)\n"
    "  /Cbinding     the caller's connection; wins over DOOR_COMn and DOOR32.SYS\n"
    "  ?, /?         show the sysop's keys and end (outside a door directory: this usage)\n"
    "  --help        show this and end\n"
    "  --version     show the version and end\n";

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // Answered before the machine takes the terminal or anything reads the control file.
  if (std::optional<std::string> answer = platform::HelpOrVersion(args, "moonflip", kUsage)) {
    std::fputs(answer->c_str(), stdout);
    return 0;
  }
  // The door's own parameters are DOS switches, and it ignores those it does not know, as BBSes
  // pass their own; an option of this system's own form that it does not know is a mistake.
  for (const std::string& arg : args) {
    if (arg.size() > 2 && arg.compare(0, 2, "--") == 0) {
      std::fputs(platform::Refusal("moonflip", arg, kUsage).c_str(), stderr);
      return 2;
    }
  }
  // The sysop's keys are shown in a door directory, whose control file the door reads first;
  // anywhere else the question is answered by the usage.
  if (!args.empty() && (args[0] == "?" || args[0] == "/?") &&
      !platform::FileExists(kControlFile)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  std::unique_ptr<platform::Pc> pc = platform::MakeHostPc();
  // A hang-up or the BBS's termination ends the visit as a lost carrier, through the exit steps.
  platform::CatchHangupSignals();
  // The door outlives the program's body: its exit step runs after the body has ended.
  door::Door door(*pc, args);
  return platform::RunProgram(*pc, [&] { game::RunDoor(door); });
}
