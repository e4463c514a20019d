// The sysop's shell escape: the command interpreter runs with the local screen handed over, and
// the door's screen comes back when it ends.
#include "doorlayer/shell.h"

#include <optional>
#include <string>

#include "doorlayer/door.h"
#include "doorlayer/localscreen.h"
#include "platform/dos/environment.h"

namespace door {

void DosShell(Door& door) {
  SaveScreen(door);
  if (!door.info.localMode) door.link.Close();
  // A missing interpreter, or one that cannot start, is silent: the door goes on at once.
  if (std::optional<std::string> interpreter = platform::CommandInterpreter()) {
    platform::Execute(door.pc, *interpreter);
  }
  // The speed is left as it was set at start-up.
  if (!door.info.localMode) door.link.Open(door.info.comPort);
  RestoreScreen(door);
}

}  // namespace door
