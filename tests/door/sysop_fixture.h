// A door on the fake machine for the start-up, time-keeping and sysop-key tests: a display that
// keeps every screen it was asked to show, a fake caller's line, and a scratch door directory.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "doorlayer/door.h"
#include "fakes/fake_link.h"
#include "fakes/fake_pc.h"
#include "fakes/scratch_dir.h"
#include "platform/program.h"

namespace sysop_testing {

// Keeps the rows of every rendered screen; the machine renders at every wait, pause and flush.
class RecordingDisplay : public platform::Display {
 public:
  std::vector<std::vector<std::string>> frames;
  std::vector<std::array<uint8_t, platform::kScreenBytes>> frameBytes;  // the first 25 rows
  int tallRows = 50;
  int suspends = 0, resumes = 0, restores = 0;

  void Render(const platform::TextScreen& screen) override {
    std::vector<std::string> rows;
    for (int r = 1; r <= screen.Rows(); ++r) rows.push_back(screen.RowText(r));
    frames.push_back(rows);
    frameBytes.push_back(screen.CopyOut());
  }
  void Bell() override {}
  void Suspend() override { ++suspends; }
  void Resume() override { ++resumes; }
  void Restore() override { ++restores; }
  int TallRows() override { return tallRows; }

  // True when some rendered screen had a row holding this text.
  bool Showed(const std::string& text) const {
    for (const auto& frame : frames) {
      for (const auto& row : frame) {
        if (row.find(text) != std::string::npos) return true;
      }
    }
    return false;
  }
};

// The row's text with trailing blanks removed.
inline std::string Trimmed(std::string row) {
  while (!row.empty() && row.back() == ' ') row.pop_back();
  return row;
}

// The exit code the body ended the program with, or -1 when it returned.
inline int HaltCodeOf(const std::function<void()>& body) {
  try {
    body();
  } catch (const platform::HaltRequest& halt) {
    return halt.exitCode;
  }
  return -1;
}

class SysopTest : public ::testing::Test {
 protected:
  fakes::FakeClock clock;
  fakes::FakeKeyboard keyboard{clock};
  fakes::FakeSpeaker speaker;
  RecordingDisplay display;
  fakes::FakeMachine pc{clock, keyboard, speaker, &display};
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
    door->time.linkOpen = true;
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

// A fresh current directory for a door's files, removed afterwards.
class ScratchDoorDir : public fakes::ScratchDir {
 public:
  std::filesystem::path Path(const std::string& name) const {
    return std::filesystem::path(fakes::ScratchDir::Path()) / name;
  }
};

}  // namespace sysop_testing
