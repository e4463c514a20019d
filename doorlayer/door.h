// The door layer: everything that makes the game a door. Map of the folder:
//
//   door.h        the Door object that holds the layer's records, and Pause
//   doorinfo.h    DoorInfo, the BBS type codes and their tables
//   console.h     output to both sides, colours, cursor, key input, lines and numbers
//   keywait.h     the wait for one key from either side, with the waiting duties
//   localscreen.h the local screen alone: its copy, cursor, plain text and colours
//   records.h     the records of the caller's time, the status row and the local screen
//   localansi.h   the local ANSI interpreter for the local copy of screen files
//   music.h       the music player behind the interpreter's music strings
//   numbers.h     the number rule for control file, command line, drop files and typed numbers
//   mbf.h         the old Microsoft single-precision numbers of PCBOARD.SYS
//   setuperror.h  start-up error reports
//   settings.h    defaults, the control file and the command line
//   dropfile.h    the drop-file step: opening the file, or a logon, and the shared steps
//   dropreaders.h each BBS family's drop-file bytes parsed into DoorInfo
//   doorserver.h  the door as a door server: a caller on an rlogin line, in the drop file's place
//   serverlinks.h the BBSes a door server serves, their links, and the check of a caller's tag
//   logon.h       the local logons and the system-information screen
//   showfile.h    text and ANSI screen files
//   startup.h     start-up, shut-down and the carrier watch
//   callertime.h  the caller's time, the time limit and the inactivity limit
//   doorlog.h     the door's log: one line per event, appended to the file LOGFILE names
//   sysopkeys.h   the sysop's hot-key table, its dispatch and the key help
//   statusline.h  the status row and its once-a-second tick
//   chat.h        the sysop's forced chat
//   shell.h       the sysop's shell escape
//   serial/       the link to the caller
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "doorlayer/blackbackground.h"
#include "doorlayer/doorinfo.h"
#include "doorlayer/localansi.h"
#include "doorlayer/musiccut.h"
#include "doorlayer/records.h"
#include "doorlayer/serial/link.h"
#include "platform/dos/nodenumbers.h"
#include "platform/pc.h"

namespace door {

// The console's switches and memory between calls.
struct ConsoleState {
  bool pagePauseOn = true;
  int16_t lineCount = 1;
  uint8_t pendingKey = 0;
  bool lastKeyRemote = false;
  bool localAnsi = false;
  // Takes ANSI music out of the output of a caller whose terminal is no BBS terminal.
  MusicCut musicCut;
  // Keeps the door's black under everything, for a terminal whose default may be light.
  BlackBackground blackBackground;
  std::string stackedCommands;
  bool stackingOn = false;
  uint8_t localForeColor = 7;
  uint8_t localBackColor = 0;
  // A caller's character read in the same pass as a local key; the next pass returns it, so
  // the caller's keystroke is not lost.
  uint8_t heldRemoteKey = 0;
};

// Why the visit ends, as the door layer (or, for kQuit, the host program) tells the exit steps
// and the log; kNone when nobody said (a run-time error tells of itself).
enum class EndReason : uint8_t {
  kNone,
  kQuit,         // the caller chose to leave
  kSetupError,   // a start-up error, with its message in Door::endNote
  kCarrierLost,  // the carrier dropped, or the host hung the line up
  kTimeLimit,    // the caller's time was up
  kInactivity,   // the caller typed nothing for the inactivity limit's minutes
  kRefused,      // a door server did not take the caller (the log's line before says why)
};

struct Door;

// One entry per letter A to Z: an action and its help text (no action: empty).
struct HotKey {
  std::function<void(Door&)> action;
  std::string helpText;
};
using HotKeyTable = std::array<HotKey, 26>;

struct Door {
  Door(platform::Pc& pc, std::vector<std::string> args);
  // Hot keys and the output stream refer to this object, so it stays where it was made.
  Door(const Door&) = delete;
  Door& operator=(const Door&) = delete;

  platform::Pc& pc;
  std::vector<std::string> args;  // the command-line parameters, as given
  DoorInfo info;
  ConsoleState console;
  CallerTime time;
  HotKeyTable hotKeys;
  StatusLine statusLine;
  std::string controlFileName;
  LocalAnsi localAnsi;
  LocalScreen localScreen;
  serial::Link link;
  // The stream behind DoorOutput, made on first use.
  std::unique_ptr<std::ostream> output;
  EndReason ending = EndReason::kNone;
  std::string endNote;
  // The log could not be written once: the sysop has been told, once.
  bool logTroubleNoted = false;
  // The sysop's shell key was refused once (a keyboard that the door cannot vouch for).
  bool shellRefused = false;
  // A door server's node number, held for the node's life.
  platform::NodeNumberLock serverNode;
};

// Pauses for ms milliseconds (scaled by DOOR_PAUSE_SCALE), output flushed first.
void Pause(Door& door, int ms);

}  // namespace door
