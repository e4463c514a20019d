// The records that the Door holds for three of its modules: the caller's clock (callertime.h),
// the status row's memory (statusline.h) and the local screen's copy (localscreen.h). Those
// modules work on the whole Door, so their sources include door.h; their records live here,
// below them, so that door.h needs none of their headers and the modules do not include each
// other in a circle.
#pragma once
#include <array>
#include <cstdint>

#include "platform/screen/textscreen.h"

namespace door {

// The caller's clock.
struct CallerTime {
  uint16_t startHour = 0, startMinute = 0, startSecond = 0;  // when the caller's time began
  int16_t timeAdjust = 0;
  // When the last key came from either side (the machine's milliseconds), for the inactivity
  // limit; the caller's time starts it too.
  int64_t lastKeyMs = 0;
};

// The status row's own memory between ticks.
struct StatusLine {
  bool statusRedraw = true;  // the name and title are written again at the next tick
  int64_t lastTickMs = 0;    // the machine's milliseconds at the last tick
  int16_t leftAtTick = 0;    // the minutes left (MinutesLeft) that the last tick counted
  bool seen = false;         // someone saw the local screen at the key wait's last pass
};

// The local screen's rows, and its copy of itself kept while the help screen or the shell has
// the screen.
struct LocalScreen {
  int savedRows = 25;  // the local text mode found at start-up, set back at the end
  uint8_t rows = 25;   // the rows the door uses: 25, or the tall screen's
  std::array<uint8_t, platform::kScreenBytes> savedScreen{};
  int savedCursorColumn = 1, savedCursorRow = 1;
};

}  // namespace door
