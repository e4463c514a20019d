// mftry: tries the Moonflip door on Windows with one telnet caller, as a BBS runs it.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/dos/files.h"
#include "platform/line/handover.h"
#include "platform/line/netline.h"
#include "platform/program.h"
#include "trial/mftry.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  mftry::CommandLine line = mftry::ReadCommandLine(args);
  // An answer ends the run before any listening: a refused command line prints to standard error
  // and exits with 2, a request for the usage prints to standard output and exits with 0.
  if (line.answer) {
    std::fputs(line.answer->out.c_str(), stdout);
    std::fputs(line.answer->err.c_str(), stderr);
    return line.answer->exitCode;
  }
  const mftry::Options& o = line.options;
  platform::NetResult caller = platform::ListenForOne(o.host, o.port);
  if (!caller) {
    platform::WriteToStandardError("mftry: no caller on " + o.host + ":" +
                                   std::to_string(o.port) + ": " + caller.error());
    return 1;
  }
  if (platform::FileResult written =
          platform::WriteWholeFile("DOOR32.SYS", mftry::Door32Sys(*caller, o.node));
      !written) {
    // The failure's note names the file and the system's reason.
    platform::WriteToStandardError("mftry: " + platform::PathLookedAt("DOOR32.SYS") +
                                   " cannot be written (" + written.error().note + ")");
    return 1;
  }
  platform::Result<int, std::string> door =
      platform::HandOverAndWait(*caller, mftry::DoorCommand(*caller, o.node));
  if (!door) {
    platform::WriteToStandardError("mftry: moonflip.exe cannot be started: " + door.error());
    return 1;
  }
  // The door's exit code becomes mftry's own, so a 1 may come from the door as well as from the
  // failures above.
  return *door;
}
