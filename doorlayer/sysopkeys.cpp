// The sysop's hot-key table and its dispatch, and the key help screen.
#include "doorlayer/sysopkeys.h"

#include <array>
#include <functional>
#include <string>

#include "doorlayer/chat.h"
#include "doorlayer/console.h"
#include "doorlayer/door.h"
#include "doorlayer/doorlog.h"
#include "doorlayer/localscreen.h"
#include "doorlayer/logon.h"
#include "doorlayer/shell.h"
#include "platform/dos/dosconsole.h"
#include "platform/scancodes.h"
#include "platform/screen/textscreen.h"

namespace door {

namespace {

HotKey& EntryFor(Door& door, char letter) {
  return door.hotKeys[letter - 'A'];
}

// The shell reaches outside the visit, so it opens only for a keyboard the door can vouch for:
// its own logon's, the sysop's terminal beside a caller on a line, an attached monitor (which
// runs a shell of its own), or any keyboard where the control file's LOCALSHELL says so. From
// any other the key does nothing; the log tells of it once.
bool ShellAllowed(Door& door) {
  return door.info.sysopKeyboard || door.info.localShell || door.pc.KeyFromMonitor();
}

void DropToShell(Door& door) {
  if (!ShellAllowed(door)) {
    if (!door.shellRefused) {
      door.shellRefused = true;
      LogEvent(door, "ALT-D refused: the drop file calls the visit local (LOCALSHELL allows it)");
    }
    return;
  }
  PutLine(door, "");
  PutLine(door, "Sysop dropping to Dos, please stand-by....");
  DosShell(door);
}

// Sets the local foreground colour (applied when localColor is set), keeping the background.
void LocalFore(Door& door, uint8_t colour) {
  SetLocalColors(door, colour, door.console.localBackColor);
}

// Waits for one key of the local keyboard, read directly (an extended key is two codes), on the
// keyboard alone: the caller's line is not looked at meanwhile.
void WaitLocalKey(Door& door) {
  if (platform::WaitKey(door.pc) == 0) platform::WaitKey(door.pc);
}

}  // namespace

void BuildHotKeyTable(Door& door) {
  for (HotKey& entry : door.hotKeys) entry = HotKey{};
  EntryFor(door, 'C') = {SysopChat, "Forced Chat"};
  EntryFor(door, 'D') = {DropToShell, "Drop To Dos"};
  EntryFor(door, 'H') = {ShowSysopHelp, "Help"};
  EntryFor(door, 'I') = {ShowSystemInfo, "System Info"};
}

bool HandleHotKey(Door& door, uint8_t scanCode) {
  char letter = platform::scan::LetterOf(scanCode);
  if (letter == 0) return false;
  // Copied, so that an action may rebuild the table while it runs.
  std::function<void(Door&)> action = EntryFor(door, letter).action;
  if (!action) return false;
  action(door);
  return true;
}

void ShowSysopHelp(Door& door) {
  PutLine(door, "");
  PutLine(door, "Sysop using system, please stand-by....");
  SaveScreen(door);
  door.pc.screen.ClearWindow();

  uint8_t oldFore = door.console.localForeColor, oldBack = door.console.localBackColor;
  LocalFore(door, 14);
  LocalBox(door, " Gatekeeper Hot-Key Help Info ");
  LocalLine(door, "");
  LocalFore(door, 11);
  LocalText(door, "UP-ARR: ");
  LocalFore(door, 7);
  LocalLine(door, "Time limit + 2");
  LocalFore(door, 11);
  LocalText(door, "DN-ARR: ");
  LocalFore(door, 7);
  LocalLine(door, "Time limit - 2");
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    const HotKey& entry = EntryFor(door, letter);
    if (entry.helpText.empty()) continue;
    LocalFore(door, 11);
    LocalText(door, std::string("ALT-") + letter + ":  ");
    LocalFore(door, 7);
    LocalLine(door, entry.helpText);
  }
  door.pc.screen.WindowGoto(1, 20);
  LocalFore(door, 10);
  LocalText(door, "- Any key to continue -");

  // The caller's keys, the carrier and the time are not looked at meanwhile.
  WaitLocalKey(door);

  door.console.localForeColor = oldFore;
  door.console.localBackColor = oldBack;
  ApplyLocalColors(door);
  RestoreScreen(door);
}

}  // namespace door
