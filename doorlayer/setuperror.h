// Start-up error reports: on the local screen, in the log, and on standard error once the
// program has ended.
#pragma once
#include <string>
#include <string_view>

#include "platform/dos/files.h"
#include "platform/result.h"

namespace door {

struct Door;

// A start-up error found in the settings, with the message that ShowSetupError shows for it.
struct SetupError {
  std::string message;
};

// Nothing when what was read or asked for can be taken; else the refusal, in words for the sysop.
using Checked = platform::Result<void, std::string>;

// Two bells, "ERROR: " and the message, two bells, then a 2-second pause; NoteSetupError. The
// detail, where the error has one, is for the sysop's reports only: what was looked at and the
// system's reason ("/bbs/node2/DOOR.SYS: No such file or directory").
void ShowSetupError(Door& door, std::string_view message, std::string_view detail = {});
// ShowSetupError, then the door ends with exit code 0.
[[noreturn]] void FailSetup(Door& door, std::string_view message, std::string_view detail = {});
// Takes the message (and the detail in brackets after it) as the reason the visit ends, for the
// log, and keeps "ERROR: " and the message, then the detail on a line of its own, for standard
// error when the program has ended: the exit code does not tell a BBS of the error, so that is
// where a sysop finds it. For the host program's own start-up stops too.
void NoteSetupError(Door& door, std::string_view message, std::string_view detail = {});

// The detail of a file that could not be had: its path as looked for, and the system's reason
// that the file service's error carries.
std::string FileDetail(std::string_view dosName, const platform::FileError& error);

}  // namespace door
