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
  LocalText(door, "\a\a");
  NoteSetupError(door, message);
  Pause(door, 2000);
}

void FailSetup(Door& door, std::string_view message) {
  ShowSetupError(door, message);
  platform::Halt(0);
}

void NoteSetupError(Door& door, std::string_view message) {
  door.ending = EndReason::kSetupError;
  door.endNote = std::string(message);
  platform::ReportOnExit("ERROR: " + std::string(message));
}

}  // namespace door
