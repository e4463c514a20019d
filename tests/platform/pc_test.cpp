#include "platform/pc.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

#include "fakes/fake_pc.h"
#include "fakes/memory_line.h"
#include "flush_logging_line.h"

namespace {

using testing::ElementsAre;

// A machine with a sysop's terminal and a line on COM2 whose flushes go into the display's log.
struct Machine : fakes::FakePc {
  Machine() : FakePc(fakes::Sysop::kRecordingDisplay) {
    pc.SetLine(2, std::make_unique<testing_support::FlushLoggingLine>([this] {
                 display.log.push_back("flush line " + std::to_string(clock.sleeps.size()));
               }));
  }
};

TEST(Pc, PausesAndWaitsSendOutEverythingFirst) {
  Machine m;
  m.pc.Delay(1500);
  m.pc.WaitForInput(1000);
  // Each flush logs the sleeps taken so far: the pause's flush comes before its sleep.
  std::string afterPause = "flush line " + std::to_string(m.clock.sleeps.size());
  EXPECT_THAT(m.display.log, ElementsAre("flush line 0", "render", afterPause, "render"));
  EXPECT_EQ(m.pc.waits, 1);
  if (platform::PauseScale() == 0) {
    EXPECT_TRUE(m.clock.sleeps.empty());
  } else {
    EXPECT_THAT(m.clock.sleeps, ElementsAre(std::llround(1500 * platform::PauseScale())));
  }
}

// A line whose carrier goes when the machine next sends to it or asks it for input, as a
// socket's does when the caller has gone and the next write or read fails.
struct LostLine : fakes::MemoryLine {
  enum class When { kNever, kAtFlush, kAtRead } when = When::kNever;
  void Flush() override {
    MemoryLine::Flush();
    if (when == When::kAtFlush) carrier = false;
  }
  bool ByteReady() override {
    if (when == When::kAtRead) carrier = false;
    return MemoryLine::ByteReady();
  }
};

TEST(Pc, ACarrierLostWhileTheWaitSendsOrReadsEndsTheWaitAtOnce) {
  for (LostLine::When when : {LostLine::When::kAtFlush, LostLine::When::kAtRead}) {
    fakes::FakePc m;
    auto owned = std::make_unique<LostLine>();
    LostLine& line = *owned;
    m.pc.SetLine(1, std::move(owned));
    m.pc.WaitForInput(1000);
    EXPECT_EQ(m.pc.waits, 1);  // nothing came: it blocked
    line.when = when;
    m.pc.WaitForInput(1000);
    EXPECT_EQ(m.pc.waits, 1);  // the key wait tests the carrier again without losing a second
    m.pc.WaitForInput(1000);
    EXPECT_EQ(m.pc.waits, 2);  // and only once: a line that stays gone is no busy loop
  }
}

TEST(Pc, BellOnTheScreenSoundsTheTerminalBell) {
  Machine m;
  m.pc.screen.Write("A\aB");
  EXPECT_THAT(m.display.log, ElementsAre("bell"));

  fakes::FakePc noDisplay;  // and with no terminal, nothing to ring
  noDisplay.pc.screen.Write("\a");
  noDisplay.pc.Flush();
}

TEST(PauseScale, ValuesOfTheVariable) {
  struct Case {
    const char* text;
    double scale;
  } cases[] = {
      {nullptr, 1}, {"", 1},   {"0", 0},    {"0.25", 0.25}, {"2", 2},
      {" 3 ", 3},   {"-1", 1}, {"fast", 1}, {"1x", 1},      {"nan", 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::PauseScaleFrom(c.text), c.scale) << (c.text ? c.text : "unset");
  }
}

TEST(HostClock, DateAgreesWithTheSystemCalendar) {
  using namespace std::chrono;
  platform::Date date = platform::HostClock().GetDate();
  platform::TimeOfDay time = platform::HostClock().GetTime();
  year_month_day ymd{year(date.year), month(date.month), day(date.day)};
  ASSERT_TRUE(ymd.ok());
  EXPECT_EQ(weekday(sys_days(ymd)).c_encoding(), date.dayOfWeek);
  EXPECT_GE(date.year, 2020);
  EXPECT_LT(time.hour, 24);
  EXPECT_LT(time.minute, 60);
  EXPECT_LT(time.second, 60);
  EXPECT_LT(time.hundredths, 100);
}

TEST(HostClock, SleepLastsAtLeastItsTime) {
  platform::Clock& clock = platform::HostClock();
  int64_t before = clock.Milliseconds();
  clock.Sleep(30);
  EXPECT_GE(clock.Milliseconds() - before, 30);
}

}  // namespace
