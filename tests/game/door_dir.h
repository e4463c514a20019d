// A game in a fresh, empty door directory (the current directory while a test runs), on a fake
// machine with a fake caller on the line, and small helpers for the files in it.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "doorlayer/door.h"
#include "fakes/fake_link.h"
#include "fakes/fake_pc.h"
#include "fakes/scratch_dir.h"
#include "game/state.h"
#include "platform/program.h"

namespace gametest {

class DoorDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fakes::ConnectFakeLine(door.link, line);
    door.info.localMode = false;
    door.info.graphicsLevel = 3;
    door.info.ansiOn = true;
    door.info.timeLeft = 120;  // from noon, the fake clock's start
    door.time.startHour = 12;
    game.state.today = platform::Date{2026, 12, 20, 0};
    game.state.dayStamp = "200";
  }
  static void Write(const std::string& name, const std::string& bytes) {
    fakes::ScratchDir::Put(name, bytes);
  }
  static std::string Read(const std::string& name) { return fakes::ScratchDir::Slurp(name); }
  static bool Exists(const std::string& name) { return fakes::ScratchDir::Exists(name); }

  // The exit code with which the step ends the program, or -1 when it returns.
  static int ExitCodeOf(const std::function<void()>& step) {
    try {
      step();
    } catch (const platform::HaltRequest& halt) {
      return halt.exitCode;
    }
    return -1;
  }

  // Keys the caller will type, in order.
  void CallerTypes(const std::string& keys) {
    for (char c : keys) line.incoming.push_back(static_cast<uint8_t>(c));
  }

  fakes::ScratchDir scratch;  // the current directory while the test runs
  fakes::FakePc fake;
  fakes::FakeLine line;
  door::Door door{fake.pc, {"/L"}};
  game::Game game{door};
};

}  // namespace gametest
