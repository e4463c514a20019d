// Start-up error reports, on the local screen only (on standard error when there is none).
#pragma once
#include <string>
#include <string_view>

namespace door {

struct Door;

// A start-up error found in the settings, with the message that ShowSetupError shows for it.
struct SetupError {
  std::string message;
};

// Two bells, "ERROR: " and the message, two bells, then a 2-second pause.
void ShowSetupError(Door& door, std::string_view message);
// ShowSetupError, then the door ends with exit code 0.
[[noreturn]] void FailSetup(Door& door, std::string_view message);

}  // namespace door
