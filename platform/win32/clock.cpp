// The host's clock on Windows: the local date and time of day as the system keeps them, a
// monotonic millisecond count, and sleeping.
#include "platform/clock.h"

#include <windows.h>

namespace platform {
namespace {

class SystemClock : public Clock {
 public:
  Date GetDate() override {
    SYSTEMTIME local;
    ::GetLocalTime(&local);
    return Date{local.wYear, local.wMonth, local.wDay, local.wDayOfWeek};
  }

  TimeOfDay GetTime() override {
    SYSTEMTIME local;
    ::GetLocalTime(&local);
    return TimeOfDay{local.wHour, local.wMinute, static_cast<uint16_t>(local.wSecond > 59 ? 59 : local.wSecond),
                     static_cast<uint16_t>(local.wMilliseconds / 10)};
  }

  int64_t Milliseconds() override { return static_cast<int64_t>(::GetTickCount64()); }

  void Sleep(int64_t ms) override {
    // ::Sleep takes a 32-bit count; a longer pause is slept in parts.
    while (ms > 0) {
      DWORD part = ms > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<DWORD>(ms);
      ::Sleep(part);
      ms -= part;
    }
  }
};

}  // namespace

Clock& HostClock() {
  static SystemClock clock;
  return clock;
}

}  // namespace platform
