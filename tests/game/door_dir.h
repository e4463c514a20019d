// A game in a fresh, empty door directory (the current directory while a test runs), on a fake
// machine with a fake caller on the line, and small helpers for the files in it.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>

#include "doorlayer/door.h"
#include "fakes/fake_link.h"
#include "fakes/fake_pc.h"
#include "game/game.h"
#include "platform/program.h"

namespace gametest {

class DoorDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = std::filesystem::current_path();
    std::random_device rd;
    dir_ = std::filesystem::temp_directory_path() /
           ("moonflip-game-" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(dir_);
    std::filesystem::current_path(dir_);
    fakes::ConnectFakeLine(door.link, line);
    door.info.localMode = false;
    door.info.graphicsLevel = 3;
    door.info.ansiOn = true;
    door.info.timeLeft = 120;  // from noon, the fake clock's start
    door.time.startHour = 12;
    game.state.today = platform::Date{2026, 12, 20, 0};
    game.state.dayStamp = "200";
  }
  void TearDown() override {
    std::filesystem::current_path(home_);
    std::filesystem::remove_all(dir_);
  }

  static void Write(const std::string& name, const std::string& bytes) {
    std::ofstream(name, std::ios::binary) << bytes;
  }
  static std::string Read(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  static bool Exists(const std::string& name) { return std::filesystem::exists(name); }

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

  fakes::FakePc fake;
  fakes::FakeLine line;
  door::Door door{fake.pc, {"/L"}};
  game::Game game{door};

 private:
  std::filesystem::path home_, dir_;
};

}  // namespace gametest
