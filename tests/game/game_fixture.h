// A game in a fresh, empty door directory (the current directory while a test runs), on a fake
// machine with a fake caller on the line: the set-up as a visit starts, the set-up of a game in
// play, and helpers that read the local screen's cells.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "doorlayer/door.h"
#include "fakes/fake_link.h"
#include "fakes/fake_pc.h"
#include "fakes/scratch_dir.h"
#include "game/menu.h"
#include "game/state.h"
#include "platform/dos/lockedfiles.h"
#include "platform/program.h"
#include "platform/screen/textscreen.h"

namespace gametest {

// The door directory, the machine, the caller's line, the door and the game.
class GameInDoorDir : public ::testing::Test, public fakes::ScratchDir {
 protected:
  // What another node's door does when it commits a file or removes it: under the lock, with
  // the lock's record.
  static void NodeWrites(const std::string& name, const std::string& bytes) {
    platform::LockedFiles lock(platform::kDataLockFile);
    ASSERT_EQ(platform::CodeOf(lock.Write(name, bytes)), platform::kOk);
    ASSERT_EQ(platform::CodeOf(lock.Commit()), platform::kOk);
  }
  static void NodeRemoves(const std::string& name) {
    platform::LockedFiles lock(platform::kDataLockFile);
    const platform::IoError error = platform::CodeOf(lock.Delete(name));
    ASSERT_TRUE(error == platform::kOk || error == platform::kFileNotFound) << error;
    ASSERT_EQ(platform::CodeOf(lock.Commit()), platform::kOk);
  }
  // What a read under the lock gives, as a node reads it.
  template <class Read>
  static auto Locked(Read read) {
    platform::LockedFiles files(platform::kDataLockFile);
    return read(files);
  }
  // One step of the game's under a commit of its own, as the game takes it; a commit that fails
  // ends the program as the game's does.
  template <class Step>
  static void Committed(Step step) {
    platform::LockedFiles files(platform::kDataLockFile);
    step(files);
    if (platform::FileResult committed = files.Commit(); !committed) {
      platform::RunError(committed.error());
    }
  }

  // Keys the caller types, in order.
  void CallerTypes(const std::string& keys) {
    for (char c : keys) line.incoming.push_back(static_cast<uint8_t>(c));
  }

  fakes::FakePc fake;
  fakes::FakeLine line;
  door::Door door{fake.pc, {"/L"}};
  game::Game game{door};
};

// As a visit starts: a remote caller with ANSI and 120 minutes from noon, the fake clock's start.
class DoorDirTest : public GameInDoorDir {
 protected:
  void SetUp() override {
    fakes::ConnectFakeLine(door.link, line);
    door.info.localMode = false;
    door.info.graphicsLevel = 3;
    door.info.ansiOn = true;
    door.info.timeLeft = 120;
    door.time.startHour = 12;
    game.state.today = platform::Date{2026, 12, 20, 0};
    game.state.dayStamp = "200";
  }
};

// A game in play: the settings, the caller's points and the champion loaded, no status tick.
class GameTest : public GameInDoorDir {
 protected:
  void SetUp() override {
    fakes::ConnectFakeLine(door.link, line);
    door.info.localMode = false;
    door.info.ansiOn = true;
    door.info.graphicsLevel = 3;
    door.info.statusLineOn = false;  // no status tick, so no time limit in the waits
    door.info.timeLeft = 999;
    door.info.doorTitle = game::Title();
    door.console.pagePauseOn = false;  // as the game runs
    game::GameState& s = game.state;
    s.today = platform::Date{2026, 12, 20, 0};
    s.dayStamp = "200";
    s.keyName = "John Smith";
    s.settings = game::GameSettings{500, 3, 5, 50, 1000};
    s.balance = 1000;
    s.champion = game::ChampionRecord{"Moonflip Man", 2000};
    // A test that waits for more keys than it typed ends within a few fake minutes.
    fake.keyboard.giveUpAfterMs = 10 * 60 * 1000;
  }

  // Keys the sysop presses a second from now: a screen file being shown does not see them
  // (it takes a key already waiting as an interruption), the next wait for a key does.
  void TypesLater(const std::string& keys) { fake.keyboard.Type(keys, fake.clock.nowMs + 1000); }

  static constexpr int kOutOfKeys = 99;  // the fake keyboard's ending

  platform::Cell CellAt(int column, int row) const { return fake.pc.screen.At(column, row); }
  // The characters of a row from a column on.
  std::string TextAt(int column, int row, int length) const {
    return fake.pc.screen.RowText(row).substr(static_cast<size_t>(column - 1),
                                              static_cast<size_t>(length));
  }
  int ForeAt(int column, int row) const { return platform::Foreground(CellAt(column, row).attr); }
  int BackAt(int column, int row) const { return platform::Background(CellAt(column, row).attr); }

  // How often the text was sent to the caller.
  int TimesSent(const std::string& text) const {
    int n = 0;
    for (size_t at = line.sent.find(text); at != std::string::npos;
         at = line.sent.find(text, at + 1)) {
      ++n;
    }
    return n;
  }
};

// A card's value read back from the face drawn at its left column: K is 0, A is 1.
inline int FaceValue(char face) {
  if (face == 'K') return 0;
  if (face == 'A') return 1;
  return face - '0';
}

// A caller whose line drops as soon as the typed keys have all been read.
class DropsWhenQuiet : public fakes::FakeBackend {
 public:
  explicit DropsWhenQuiet(fakes::FakeLine& line) : FakeBackend(line), line_(line) {}
  bool Carrier() override { return !line_.incoming.empty(); }

 private:
  fakes::FakeLine& line_;
};

}  // namespace gametest
