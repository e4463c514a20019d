// Start-up error reports: on the local screen, in the log, and on standard error once the
// program has ended.
#pragma once
#include <string>
#include <string_view>

namespace door {

struct Door;

// A start-up error found in the settings, with the message that ShowSetupError shows for it.
struct SetupError {
  std::string message;
};

// Two bells, "ERROR: " and the message, two bells, then a 2-second pause; NoteSetupError.
void ShowSetupError(Door& door, std::string_view message);
// ShowSetupError, then the door ends with exit code 0.
[[noreturn]] void FailSetup(Door& door, std::string_view message);
// Takes the message as the reason the visit ends, for the log, and keeps "ERROR: " and the
// message for standard error when the program has ended: the exit code does not tell a BBS of
// the error, so that is where a sysop finds it. For the host program's own start-up stops too.
void NoteSetupError(Door& door, std::string_view message);

}  // namespace door
