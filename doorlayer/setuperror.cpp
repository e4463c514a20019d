// Start-up error reports. The caller's line is not open yet, so they go to the local screen.
#include "doorlayer/setuperror.h"

#include <string>

#include "doorlayer/door.h"
#include "doorlayer/localscreen.h"
#include "platform/dos/files.h"
#include "platform/program.h"

namespace door {

void ShowSetupError(Door& door, std::string_view message, std::string_view detail) {
  LocalText(door, "\a\a");
  LocalLine(door, "ERROR: " + std::string(message));
  LocalText(door, "\a\a");
  NoteSetupError(door, message, detail);
  Pause(door, 2000);
}

void FailSetup(Door& door, std::string_view message, std::string_view detail) {
  ShowSetupError(door, message, detail);
  platform::Halt(0);
}

void NoteSetupError(Door& door, std::string_view message, std::string_view detail) {
  door.ending = EndReason::kSetupError;
  door.endNote = std::string(message);
  if (!detail.empty()) door.endNote += " (" + std::string(detail) + ")";
  platform::ReportOnExit("ERROR: " + std::string(message));
  if (!detail.empty()) platform::ReportOnExit(std::string(detail));
}

std::string FileDetail(std::string_view dosName, const platform::FileError& error) {
  std::string detail = platform::PathLookedAt(dosName);
  // The note reads "NAME: reason", the name as the door gave it.
  const std::string& note = error.note;
  const std::string named = std::string(dosName) + ": ";
  if (note.compare(0, named.size(), named) == 0) detail += ": " + note.substr(named.size());
  return detail;
}

}  // namespace door
