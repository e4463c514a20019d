// The sysop's part of DoorInfo: defaults, then the control file, then the command line.
#pragma once
#include <string>
#include <string_view>

namespace door {

struct Door;

void LoadDoorSettings(Door& door, const std::string& controlFileName);

// One control-file line applied to DoorInfo (comments and blank lines skipped). Ends the door
// through FailSetup for a bad BBSTYPE or STATUS.
void ApplyControlLine(Door& door, std::string_view line);
// The command-line switches applied to DoorInfo.
void ApplyCommandLine(Door& door);

}  // namespace door
