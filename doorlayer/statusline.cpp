// The status row on the local screen's last row: the caller's name, the door's title with the
// node, and the caller's time counting down. It is never sent to the caller.
#include "doorlayer/statusline.h"

#include <string>
#include <string_view>

#include "doorlayer/console.h"
#include "doorlayer/door.h"
#include "doorlayer/localscreen.h"
#include "doorlayer/callertime.h"
#include "platform/screen/textscreen.h"

namespace door {

namespace {

constexpr int kTimeColumn = 70;

// Writes the text into the row's cells from column on, in the text attribute, and leaves the
// cursor behind it. The cells are set directly rather than through teletype output, so that a
// long value stops at column 80 instead of wrapping and scrolling the whole screen.
void PutAt(platform::TextScreen& screen, int column, int row, std::string_view text) {
  if (column < 1) column = 1;
  for (char c : text) {
    if (column > platform::kColumns) break;
    screen.Set(column++, row, platform::Cell{static_cast<uint8_t>(c), screen.TextAttr()});
  }
  screen.SetCursor(column > platform::kColumns ? platform::kColumns : column, row);
}

}  // namespace

void StatusTick(Door& door) {
  platform::TextScreen& screen = door.pc.screen;
  const int rows = door.localScreen.rows;
  door.statusLine.lastTickMs = door.pc.clock.Milliseconds();

  int cursorColumn = screen.CursorColumn(), cursorRow = screen.CursorRow();
  HideCursor(door);
  screen.SetWindow(1, 1, platform::kColumns, rows);
  uint8_t oldFore = door.console.localForeColor, oldBack = door.console.localBackColor;
  uint8_t oldAttr = screen.TextAttr();
  SetLocalColors(door, door.info.statusForeColor, door.info.statusBackColor);

  if (door.statusLine.statusRedraw) {
    screen.SetCursor(1, rows);
    screen.ClearToEndOfLine();
    PutAt(screen, 1, rows, ShownName(door.info.userFirstName + " " + door.info.userLastName));
    std::string title = door.info.doorTitle + " - Node " + std::to_string(door.info.nodeNumber);
    PutAt(screen, 40 - static_cast<int>(title.size() / 2), rows, title);
    door.statusLine.statusRedraw = false;
  }

  platform::TimeOfDay now = door.pc.clock.GetTime();
  Elapsed e = ElapsedSince(door.time.startHour, door.time.startMinute, door.time.startSecond,
                           now.hour, now.minute, now.second);
  // The seconds count down from 60 to 1; a full minute shows as 60 of the minute before.
  int minutes = door.info.timeLeft - 1 + door.time.timeAdjust - (e.hours * 60 + e.minutes);
  door.statusLine.leftAtTick = static_cast<int16_t>(minutes + 1);
  int seconds = 60 - e.seconds;
  PutAt(screen, kTimeColumn, rows, std::to_string(minutes) + ":" + std::to_string(seconds) + "   ");

  // When the time is up its message is written from behind the time, in the status colours.
  CheckTimeLimit(door);

  door.console.localForeColor = oldFore;
  door.console.localBackColor = oldBack;
  screen.SetTextAttr(oldAttr);
  screen.SetWindow(1, 1, platform::kColumns, rows - 1);
  screen.SetCursor(cursorColumn, cursorRow);
  ShowCursor(door);
}

}  // namespace door
