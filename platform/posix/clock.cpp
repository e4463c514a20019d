// The host's clock: the local date and time of day from the system clock, a monotonic
// millisecond count, and sleeping.
#include "platform/face/clock.h"

#include <time.h>

#include <cerrno>

namespace platform {
namespace {

class SystemClock : public Clock {
 public:
  Date GetDate() override {
    struct timespec now;
    struct tm local;
    LocalNow(now, local);
    return Date{static_cast<uint16_t>(local.tm_year + 1900),
                static_cast<uint16_t>(local.tm_mon + 1), static_cast<uint16_t>(local.tm_mday),
                static_cast<uint16_t>(local.tm_wday)};
  }

  TimeOfDay GetTime() override {
    struct timespec now;
    struct tm local;
    LocalNow(now, local);
    return TimeOfDay{static_cast<uint16_t>(local.tm_hour), static_cast<uint16_t>(local.tm_min),
                     // A leap second reads as the 59th, as a PC clock never showed 60.
                     static_cast<uint16_t>(local.tm_sec > 59 ? 59 : local.tm_sec),
                     static_cast<uint16_t>(now.tv_nsec / 10000000)};
  }

  int64_t Milliseconds() override {
    struct timespec now;
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
  }

  int32_t UtcOffsetMinutes() override {
    struct timespec now;
    struct tm local;
    LocalNow(now, local);
    return static_cast<int32_t>(local.tm_gmtoff / 60);
  }

  void Sleep(int64_t ms) override {
    if (ms <= 0) return;
    struct timespec left {
      static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000
    };
    while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
  }

 private:
  // The system clock's time and its local calendar form.
  static void LocalNow(struct timespec& now, struct tm& local) {
    ::clock_gettime(CLOCK_REALTIME, &now);
    ::localtime_r(&now.tv_sec, &local);
  }
};

}  // namespace

Clock& HostClock() {
  static SystemClock clock;
  return clock;
}

}  // namespace platform
