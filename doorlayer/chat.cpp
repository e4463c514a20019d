// The sysop's forced chat: both sides type into the same screen until ESC, the sysop in light
// blue and the caller in yellow, with the word being typed moved to a new line past column 75.
#include "doorlayer/chat.h"

#include <cstdint>
#include <string>

#include "doorlayer/console.h"
#include "doorlayer/door.h"
#include "platform/screen/textscreen.h"

namespace door {

namespace {

constexpr int kWrapAfterColumn = 75;
constexpr int kSysopColour = 9, kCallerColour = 14;

int LocalColumn(Door& door) {
  return door.pc.screen.WindowColumn();
}

}  // namespace

void SysopChat(Door& door) {
  PutLine(door, "");
  SetForeColor(door, 12);
  PutLine(door, "Chat mode enabled. ESC exits.");
  SetForeColor(door, kSysopColour);

  bool lastRemote = false;
  int wrapColumn = 0;  // the column just after the last space of this line, 0 for none
  std::string word;    // the word being typed
  uint8_t key = 0;
  do {
    // Hot keys stay live: this reads through the console's wait.
    key = GetKey(door);
    bool remote = door.console.lastKeyRemote;
    if (remote != lastRemote) {
      SetForeColor(door, remote ? kCallerColour : kSysopColour);
      lastRemote = remote;
    }
    PutText(door, std::string(1, static_cast<char>(key)));

    if (key == kBackspace) {
      PutText(door, " \b");
      if (!word.empty()) word.pop_back();
    } else if (key == kEnter) {
      PutText(door, "\n");
      wrapColumn = 0;
      word.clear();
    } else if (key == ' ') {
      wrapColumn = LocalColumn(door);
      word.clear();
    } else {
      word.push_back(static_cast<char>(key));
    }

    if (LocalColumn(door) > kWrapAfterColumn) {
      if (wrapColumn == 0) {
        // No space on this line: break the word where it stands.
        PutLine(door, "");
      } else {
        // Erase the word back to the last space and type it again on the next line. A BS at
        // the window's left edge does not move, so this ends there at the latest.
        while (LocalColumn(door) > wrapColumn && LocalColumn(door) > 1) PutText(door, "\b \b");
        PutLine(door, "");
        PutText(door, word);
      }
    }
  } while (key != kEscape);
  SetForeColor(door, 7);
}

}  // namespace door
