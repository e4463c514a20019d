// Start-up error reports. The caller's line is not open yet, so they go to the local screen.
#include "doorlayer/setuperror.h"

#include <string>

#include "doorlayer/door.h"
#include "doorlayer/localscreen.h"
#include "platform/program.h"

namespace door {

void ShowSetupError(Door& door, std::string_view message) {
  LocalText(door, "\a\a");
  LocalLine(door, "ERROR: " + std::string(message));
  // With no sysop's screen the report goes to the host's standard error instead.
  if (door.pc.display == nullptr) platform::WriteToStandardError("ERROR: " + std::string(message));
  LocalText(door, "\a\a");
  Pause(door, 2000);
}

void FailSetup(Door& door, std::string_view message) {
  ShowSetupError(door, message);
  platform::Halt(0);
}

}  // namespace door
