// A game's line in the log, and the standing of a caller who leaves without Q (COUNTDROPS).
#include "game/results.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "doorlayer/door.h"
#include "doorlayer/startup.h"
#include "fakes/flat_results.h"
#include "game/datafiles.h"
#include "game/game_fixture.h"
#include "game/menu.h"
#include "platform/dos/lockedfiles.h"
#include "platform/program.h"

namespace gametest {
namespace {

using door::EndReason;
using game::Stage;
using ::testing::HasSubstr;

constexpr const char* kTopTen =
    "Zed\r\n5000\r\nJohn Smith\r\n800\r\nAmy\r\n4\r\nBo\r\n3\r\nCy\r\n2\r\nDi\r\n1\r\n"
    "Ed\r\n1\r\nFi\r\n1\r\nGus\r\n1\r\nHal\r\n1\r\n";

class LeftStandingTest : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    Put("MOONFLIP.TIM", "12\r\n");
    NodeWrites("MOONFLIP.DAT", kTopTen);
    game::EnsurePlayerFile(game);
    door.info.countDrops = true;
  }
  // The caller's games of today in the player table, -1 when the caller has no record.
  int GamesOnDisk() {
    for (const game::PlayerRecord& p : Locked(game::PlayersOnDisk)) {
      if (p.name == "John Smith") return p.gamesPlayed;
    }
    return -1;
  }
  int BalanceOnDisk() {
    for (const game::TopTenEntry& e : Locked(game::TopTenOnDisk)) {
      if (e.name == "John Smith") return e.score;
    }
    return -1;
  }
  // The game as the program keeps it for its exit step: the fixture owns it here.
  std::shared_ptr<game::Game> Shared() {
    return std::shared_ptr<game::Game>(std::shared_ptr<void>(), &game);
  }
};

TEST_F(LeftStandingTest, WhatIsStoredDependsOnHowAndWhereTheCallerLeft) {
  struct Case {
    const char* name;
    bool countDrops = true;
    bool gameCounted = true;
    EndReason reason = EndReason::kCarrierLost;
    Stage stage = Stage::kRounds;
    int16_t cardsTurned = 0;
    int16_t total = 0;
    bool crownedBefore = false;
    bool stored = true;
    int balance = 1000;  // on disk when stored
    bool champion = false;
  } cases[] = {
      {.name = "carrier lost with two cards turned", .cardsTurned = 2, .balance = 970},
      {.name = "time up before a card of the round", .reason = EndReason::kTimeLimit},
      {.name = "idle at the bet", .reason = EndReason::kInactivity, .stage = Stage::kBetting},
      {.name = "at the menu after a game", .stage = Stage::kMenu},
      {.name = "on the champion's screen",
       .stage = Stage::kGameOver,
       .total = 2500,
       .balance = 1500,
       .champion = true},
      {.name = "game over below the champion", .stage = Stage::kGameOver, .total = 2000},
      {.name = "crowned in an earlier game",
       .stage = Stage::kMenu,
       .crownedBefore = true,
       .champion = true},
      {.name = "the caller's own Q", .reason = EndReason::kQuit, .stored = false},
      {.name = "a run-time error", .reason = EndReason::kNone, .stored = false},
      {.name = "a start-up error", .reason = EndReason::kSetupError, .stored = false},
      {.name = "without COUNTDROPS", .countDrops = false, .cardsTurned = 1, .stored = false},
      {.name = "no game in this visit",
       .gameCounted = false,
       .stage = Stage::kMenu,
       .stored = false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NodeWrites("MOONFLIP.DAT", kTopTen);
    NodeRemoves("CHAMPION.DAT");
    NodeRemoves("MOONFLIP.USR");
    game::EnsurePlayerFile(game);
    const std::string players = Slurp("MOONFLIP.USR");
    game::GameState& s = game.state;
    s.balance = 1000;
    s.bet = 30;
    s.gamesToday = 2;
    s.cardsTurned = c.cardsTurned;
    s.cumulativeTotal = c.total;
    s.newChampion = c.crownedBefore;
    s.champion = c.crownedBefore ? game::ChampionRecord{"John Smith", 2100}
                                 : game::ChampionRecord{"Moonflip Man", 2000};
    door.info.countDrops = c.countDrops;
    door.ending = c.reason;
    game.gameCounted = c.gameCounted;
    game.stage = c.stage;

    game::StoreLeftStanding(game);

    if (c.stored) {
      EXPECT_EQ(GamesOnDisk(), 2);
      EXPECT_EQ(BalanceOnDisk(), c.balance);
      // The store kept the lock's record, so the next node's commit reads these files at once.
      platform::LockedFiles next("MOONFLIP.LCK", std::source_location::current(),
                                 std::chrono::milliseconds(0));
      for (const char* file : {"MOONFLIP.DAT", "MOONFLIP.USR"}) {
        EXPECT_EQ(fakes::Flat(next.Read(file)).error, platform::kOk) << file;
      }
    } else {
      EXPECT_EQ(Slurp("MOONFLIP.USR"), players);
      EXPECT_EQ(Slurp("MOONFLIP.DAT"), kTopTen);
    }
    EXPECT_EQ(std::filesystem::exists("CHAMPION.DAT"), c.champion);
    if (c.champion) {
      EXPECT_EQ(Slurp("CHAMPION.DAT"),
                c.crownedBefore ? "John Smith\r\n2100\r\n" : "John Smith\r\n2500\r\n");
    }
  }
}

// Played from the menu until the line drops: the round under way is lost with the bet in force,
// which a bet being typed again does not change until it is accepted.
TEST_F(LeftStandingTest, ACallerWhoHangsUpMidRoundLosesTheBetInForce) {
  struct Case {
    const char* keys;
    int balance;
  } cases[] = {
      {"p10\r", 1000},          // at the round's first prompt: nothing at stake yet
      {"p10\r1", 990},          // one card turned
      {"p10\r12c25\r", 975},    // the bet changed, then the caller left
      {"p10\r1c5000\r", 990},   // more than the balance: not the bet in force
      {"p10\r1c99999\r", 990},  // no number: not either
      {"p10\r123", 990},        // at the bonus card's offer
      {"p10\r123y", 940},       // the bonus card bought, its digit not yet placed
  };
  Put("MOONFLIP.CTL", "");
  door.info.logFile = "door.log";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    NodeWrites("MOONFLIP.DAT", kTopTen);
    std::filesystem::remove("door.log");
    game.state.balance = 1000;
    game.state.gamesToday = 0;
    game.gameCounted = false;
    game.stage = Stage::kMenu;
    door.ending = EndReason::kNone;
    line = fakes::FakeLine{};
    door.link.SetBackend(door::serial::LinkDriver::kFossil, std::make_unique<DropsWhenQuiet>(line));
    door.link.SetBackend(door::serial::LinkDriver::kInternal,
                         std::make_unique<DropsWhenQuiet>(line));
    door.link.Open(1);
    CallerTypes(c.keys);
    fake.pc.exitSteps.Install([this] { door::DoorExit(door); });
    game::InstallLeftStanding(Shared());

    EXPECT_EQ(platform::RunProgram(fake.pc, [&] { game::MainMenu(game); }), 0);
    EXPECT_EQ(GamesOnDisk(), 1);
    EXPECT_EQ(BalanceOnDisk(), c.balance);
    const std::string log = Slurp("door.log");
    EXPECT_THAT(log, HasSubstr("counted: John Smith, left in round 1"));
    EXPECT_THAT(log, HasSubstr(" 1 games today\n"));
    EXPECT_THAT(log, ::testing::EndsWith("end: carrier lost\n"));
  }
}

// A commit that fails ends the program as a run-time error, logged, and leaves every file as it
// was: the top ten, the player table and the champion are one commit.
TEST_F(LeftStandingTest, AStoreThatFailsIsARunTimeErrorAndCorruptsNothing) {
  const std::string players = Slurp("MOONFLIP.USR");
  ::chmod("MOONFLIP.USR", 0444);
  door.info.logFile = "door.log";
  game.gameCounted = true;
  game.stage = Stage::kMenu;
  game.state.balance = 1234;
  fake.pc.exitSteps.Install([this] { door::DoorExit(door); });
  game::InstallLeftStanding(Shared());

  testing::internal::CaptureStderr();
  int code = platform::RunProgram(fake.pc, [&] { door::CarrierLost(door); });
  std::string err = testing::internal::GetCapturedStderr();

  EXPECT_EQ(code, 5);
  EXPECT_THAT(err, HasSubstr("MOONFLIP.USR: read-only file"));
  EXPECT_EQ(Slurp("MOONFLIP.USR"), players);
  EXPECT_EQ(BalanceOnDisk(), 800);  // the top ten is not stored without the player table
  EXPECT_THAT(Slurp("door.log"),
              HasSubstr("end: carrier lost, then run-time error 5 at datafiles.cpp:"));
}

TEST(GameResult, TheCallerRoundsBetBalanceTotalAndAChampionCrowned) {
  game::GameState s;
  s.keyName = "John Smith";
  s.roundNumber = 6;
  s.bet = 10;
  s.balance = 1040;
  s.cumulativeTotal = -120;
  EXPECT_EQ(game::GameResult(s, false),
            "game: John Smith, 5 rounds, bet 10, balance 1040, total -120");
  s.cumulativeTotal = 2113;
  EXPECT_EQ(game::GameResult(s, true),
            "game: John Smith, 5 rounds, bet 10, balance 1040, total 2113, new champion");
}

}  // namespace
}  // namespace gametest
