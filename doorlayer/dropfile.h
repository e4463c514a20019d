// The drop-file step: the caller's part of DoorInfo from the BBS's drop file, or a logon at the
// sysop's keyboard, then the steps every BBS type shares.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "doorlayer/doorinfo.h"
#include "doorlayer/setuperror.h"
#include "platform/face/handles.h"

namespace door {

struct Door;

// Reads the drop file of the configured BBS type from dropPath, or runs the logon at the
// keyboard. A file that cannot be opened ends the door with its reader's message (exit code 0);
// one that opened but could not be read through, or a PCBOARD.SYS too short for its record,
// is run-time error 100.
void ReadDropFile(Door& door);

// The bytes of info.bbsType's drop file parsed into info, then the shared steps: the forced port,
// upper-case names, node 1 for 0, ANSI from the graphics level and the time cap. A code that
// reads no file takes only the shared steps. False when a PCBOARD.SYS is too short for its record.
bool ParseDropFile(std::string_view bytes, DoorInfo& info);

// What the handle that a DOOR32.SYS names is on this host.
struct HandleFound {
  platform::HandleKind kind = platform::HandleKind::kNotOpen;
  bool own = false;  // one of the door's own descriptors (platform::IsOwnHandle)
  bool controllingTerminal = false;  // on the door's controlling terminal
};

// DOOR32.SYS: the caller's line from the comm type and handle it names, given what that handle
// is on this host and whether standard input is the sysop's terminal. Sets localMode and
// dropFileBinding; the text of a setup error when the handle cannot be the caller's line.
// Writers disagree: comm type 0 with a socket that the host handed over is a caller on that
// socket (a socket is never the sysop's keyboard), with anything else a local caller. Types 1
// and 2 are a caller on the handle, on standard input and output for handle -1, and for a
// handle that is not open or not a number on standard input and output too unless that is the
// sysop's own terminal. A handle that is the door's own (its standard error, a descriptor it
// opened itself), or that is no socket, terminal or pipe, is refused.
Checked ResolveDoor32Line(DoorInfo& info, const HandleFound& found, bool stdinIsSysopTerminal);

// The caller's line that a BBSDEV.DRP names (info.bbsdev): standard input and output, or the
// handle of line 3, which must be open, handed over by the host and of its kind (a socket for
// socket, a serial device for serial and, where handles are Windows handles, winserial). The
// start-up error when it cannot be the caller's. A local visit and a COM port (uart, fossil)
// need nothing here: the port's own binding serves.
Checked ResolveBbsdevLine(DoorInfo& info, const HandleFound& found, bool stdinIsSysopTerminal,
                          bool windowsHandles);

}  // namespace door
