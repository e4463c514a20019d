// The host's clock on Windows: the local date and time of day as the system keeps them, a
// monotonic millisecond count, and sleeping.
#include "platform/face/clock.h"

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

  // The local time's lead over the system's UTC, both read from the same moment's file time.
  int32_t UtcOffsetMinutes() override {
    FILETIME utc, local;
    ::GetSystemTimeAsFileTime(&utc);
    if (!::FileTimeToLocalFileTime(&utc, &local)) return 0;
    auto ticks = [](const FILETIME& t) {
      return static_cast<int64_t>(static_cast<uint64_t>(t.dwHighDateTime) << 32 | t.dwLowDateTime);
    };
    return static_cast<int32_t>((ticks(local) - ticks(utc)) / (60LL * 10000000));
  }

  // The performance counter: GetTickCount64 moves in steps of the system's timer tick (about
  // 16 ms on Windows), too coarse for a 50 ms key time-out.
  int64_t Milliseconds() override {
    LARGE_INTEGER now;
    ::QueryPerformanceCounter(&now);
    return static_cast<int64_t>(now.QuadPart / Frequency() * 1000 +
                                now.QuadPart % Frequency() * 1000 / Frequency());
  }

  // ::Sleep may wake up to a timer tick early and takes a 32-bit count: a pause sleeps until the
  // counter says that its time has passed.
  void Sleep(int64_t ms) override {
    if (ms <= 0) return;
    const int64_t end = Milliseconds() + ms;
    for (int64_t left = ms; left > 0; left = end - Milliseconds()) {
      ::Sleep(left > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<DWORD>(left));
    }
  }

 private:
  static int64_t Frequency() {
    static const int64_t frequency = [] {
      LARGE_INTEGER f;
      ::QueryPerformanceFrequency(&f);
      return static_cast<int64_t>(f.QuadPart);
    }();
    return frequency;
  }
};

}  // namespace

Clock& HostClock() {
  static SystemClock clock;
  return clock;
}

}  // namespace platform
