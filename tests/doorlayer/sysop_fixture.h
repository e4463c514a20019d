// A door on the fake machine for the start-up, time-keeping and sysop-key tests: the machine's
// recording display keeps every screen it was asked to show, and a fake caller's line stands by.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "doorlayer/door.h"
#include "fakes/fake_link.h"
#include "fakes/fake_pc.h"

namespace sysop_testing {

// The row's text with trailing blanks removed.
inline std::string Trimmed(std::string row) {
  while (!row.empty() && row.back() == ' ') row.pop_back();
  return row;
}

class SysopTest : public ::testing::Test {
 protected:
  fakes::FakePc machine{fakes::Sysop::kRecordingDisplay};
  fakes::FakeClock& clock = machine.clock;
  fakes::FakeKeyboard& keyboard = machine.keyboard;
  fakes::RecordingDisplay& display = machine.display;
  fakes::FakeMachine& pc = machine.pc;
  fakes::FakeLine line;
  std::unique_ptr<door::Door> door = std::make_unique<door::Door>(pc, std::vector<std::string>{});

  void SetUp() override {
    keyboard.giveUpAfterMs = 3LL * 3600 * 1000;
    pc.screen.SetWindow(1, 1, 80, 24);
    door->info.localMode = true;
    door->info.ansiOn = true;
  }

  void MakeDoor(std::vector<std::string> args) {
    door = std::make_unique<door::Door>(pc, std::move(args));
  }

  // A caller on the line, as start-up leaves it: link open, ANSI colour.
  void Remote() {
    fakes::ConnectFakeLine(door->link, line);
    door->info.localMode = false;
    door->info.ansiOn = true;
  }

  // The caller's time starts now, from the fake clock.
  void StartTime(int16_t minutes) {
    platform::TimeOfDay t = clock.GetTime();
    door->time.startHour = t.hour;
    door->time.startMinute = t.minute;
    door->time.startSecond = t.second;
    door->info.timeLeft = minutes;
  }

  std::string Row(int row) { return Trimmed(pc.screen.RowText(row)); }
  // True when some row of the local screen holds this text.
  bool ScreenHas(const std::string& text) {
    for (int r = 1; r <= pc.screen.Rows(); ++r) {
      if (pc.screen.RowText(r).find(text) != std::string::npos) return true;
    }
    return false;
  }
};

}  // namespace sysop_testing
