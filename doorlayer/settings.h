// The sysop's part of DoorInfo: defaults, then the control file, then the command line.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "doorlayer/doorinfo.h"
#include "doorlayer/setuperror.h"
#include "platform/result.h"

namespace door {

struct Door;

// Defaults, the control file's lines, then the door's command line. A missing control file ends
// the door with exit code 104, a bad line with its setup error and exit code 0.
void LoadDoorSettings(Door& door, const std::string& controlFileName);

// One control-file line applied to info (comments and blank lines skipped). A BBSTYPE or STATUS
// with a word it does not know is an error, and the line changes nothing.
platform::Result<void, SetupError> ApplyControlLine(std::string_view line, DoorInfo& info);
// The command-line switches applied to info.
void ApplyCommandLine(const std::vector<std::string>& args, DoorInfo& info);

}  // namespace door
