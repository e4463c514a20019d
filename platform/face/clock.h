// The PC's clock: the date, the time of day and millisecond pauses.
#pragma once
#include <cstdint>

namespace platform {

struct Date {
  uint16_t year = 1980;
  uint16_t month = 1;      // 1-12
  uint16_t day = 1;        // 1-31
  uint16_t dayOfWeek = 2;  // 0 Sunday .. 6 Saturday
};

struct TimeOfDay {
  uint16_t hour = 0;
  uint16_t minute = 0;
  uint16_t second = 0;
  uint16_t hundredths = 0;
};

// What the program asks of the clock. The host clock reads the system's; tests use a fake that
// moves only when the program pauses or waits.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual Date GetDate() = 0;
  virtual TimeOfDay GetTime() = 0;
  // Milliseconds since an arbitrary start, never going back.
  virtual int64_t Milliseconds() = 0;
  // Sleeps for the given milliseconds, unscaled (the caller applies DOOR_PAUSE_SCALE).
  virtual void Sleep(int64_t ms) = 0;
  // How far the local date and time run ahead of UTC now, in minutes (east of Greenwich is
  // positive), so that a time given with its offset can be set against the clock. A clock that
  // knows no zone (the tests') keeps UTC.
  virtual int32_t UtcOffsetMinutes() { return 0; }
};

// The clock of the host system.
Clock& HostClock();

// The pause scale from DOOR_PAUSE_SCALE (a number, default 1; 0 skips pauses), read once.
double PauseScale();

// The pause scale that a DOOR_PAUSE_SCALE value gives: the number, or 1 when the value is
// missing, unreadable or negative.
double PauseScaleFrom(const char* text);

}  // namespace platform
