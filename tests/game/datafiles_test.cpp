// The game's data files: formats, reading rules, the player table's order, and commits that
// keep what other nodes wrote meanwhile.
#include "game/datafiles.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/game_fixture.h"
#include "platform/dos/textfile.h"

namespace {

using game::PlayerRecord;
using game::PlayerTable;
using gametest::DoorDirTest;
using ::testing::ElementsAre;

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int k = 0; k < n; ++k) out += s;
  return out;
}

// A free player record is three lines: a name of one blank, a day stamp of one blank and 0 games.
// The file always holds all 300 records, so tests that save some players expect correspondingly
// fewer free ones.
const std::string kEmptyPlayers = Repeat(" \r\n \r\n0\r\n", 300);
// A free top ten entry is two lines, a name of dots and a score of 0, ten times over.
const std::string kFreeTopTen = Repeat(".........................\r\n0\r\n", 10);

// The first names of the table in order; count must not exceed its 300 records.
std::vector<std::string> Names(const PlayerTable& players, int count) {
  std::vector<std::string> names;
  for (int k = 0; k < count; ++k) names.push_back(players[k].name);
  return names;
}

// A table whose first records are these, the rest free.
PlayerTable TableOf(const std::vector<PlayerRecord>& records) {
  PlayerTable players;
  std::copy(records.begin(), records.end(), players.begin());
  return players;
}

// The first count names of the table once it is sorted.
std::vector<std::string> SortedNames(PlayerTable& players, int count) {
  game::SortPlayers(players);
  return Names(players, count);
}

// --- the player table's order ---

TEST(PlayerTable, SortsNamesDescendingByUnsignedBytesWithFreeRecordsLast) {
  PlayerTable players;
  players[3].name = "Ann";
  players[10].name = "alice";
  players[20].name = "Anna";
  players[40].name =
      "\x8E"
      "rik";  // a code above 127 sorts above every ASCII letter
  players[299].name = "Zed";
  EXPECT_THAT(SortedNames(players, 6), ElementsAre("\x8E"
                                                   "rik",
                                                   "alice", "Zed", "Anna", "Ann", " "));
  EXPECT_EQ(players[299].name, " ");
}

TEST(PlayerTable, EqualNamesEndInTheOrderTheExchangeSortLeaves) {
  PlayerTable players =
      TableOf({{"Amy", "1", 1}, {"Bob", "x", 0}, {"Amy", "2", 2}, {}, {"Amy", "3", 3}});
  EXPECT_THAT(SortedNames(players, 5), ElementsAre("Bob", "Amy", "Amy", "Amy", " "));
  EXPECT_EQ(players[1].dayStamp, "2");
  EXPECT_EQ(players[2].dayStamp, "1");
  EXPECT_EQ(players[3].dayStamp, "3");
}

TEST(PlayerTable, NewCallerTakesAFreeRecordAndKnownCallerIsUpdatedInPlace) {
  PlayerTable players =
      TableOf({{"Zoe Ray", "11", 2}, {"Bob Jones", "11", 3}, {"Amy Poe", "11", 1}});
  // A new caller, then a known one: each is stamped and counted in its place in the order.
  struct Step {
    const char* name;
    int16_t games;
    size_t at;
  };
  for (const Step& step : {Step{"Carl Hill", 1, 1}, Step{"Bob Jones", 4, 2}}) {
    SCOPED_TRACE(step.name);
    game::EnterPlayer(players, step.name, "200", step.games);
    EXPECT_THAT(Names(players, 5),
                ElementsAre("Zoe Ray", "Carl Hill", "Bob Jones", "Amy Poe", " "));
    EXPECT_EQ(players[step.at].dayStamp, "200");
    EXPECT_EQ(players[step.at].gamesPlayed, step.games);
  }
  EXPECT_EQ(players[0].dayStamp, "11");
}

TEST(PlayerTable, FullTableForgetsTheLowestNameForANewCaller) {
  PlayerTable players;
  for (int k = 0; k < 300; ++k) {
    char name[16];
    // Three digits make byte order agree with number order; without the zeros "Player 99" would
    // sort above "Player 299".
    snprintf(name, sizeof name, "Player %03d", k);
    players[k] = {name, "11", 1};
  }
  game::SortPlayers(players);
  // Confirms which record is last, and so the one to be given up, before the new caller comes.
  ASSERT_EQ(players[299].name, "Player 000");

  // With no free record left the last one is reused. "Aaron Ash" is itself the lowest name, so it
  // ends at index 299 and the other 299 players keep their places.
  game::EnterPlayer(players, "Aaron Ash", "200", 2);
  EXPECT_EQ(players[0].name, "Player 299");
  EXPECT_EQ(players[298].name, "Player 001");
  EXPECT_EQ(players[299].name, "Aaron Ash");
  EXPECT_EQ(players[299].gamesPlayed, 2);
  for (const PlayerRecord& p : players) EXPECT_NE(p.name, "Player 000");
}

// --- files ---

class DataFiles : public DoorDirTest {};

TEST_F(DataFiles, MissingTablesAreCreatedEmptyAndExistingOnesLeftAlone) {
  game::EnsurePlayerFile(game);
  game::EnsureTopTenFile(game);
  EXPECT_EQ(Slurp("MOONFLIP.USR"), kEmptyPlayers);
  EXPECT_EQ(Slurp("MOONFLIP.DAT"), kFreeTopTen);

  // Files of a single record, so that a rewrite or a filling up to the full table would show in
  // the bytes.
  NodeWrites("MOONFLIP.USR", "Bob Jones\r\n200\r\n1\r\n");
  NodeWrites("MOONFLIP.DAT", "Bob Jones\r\n900\r\n");
  game::EnsurePlayerFile(game);
  game::EnsureTopTenFile(game);
  EXPECT_EQ(Slurp("MOONFLIP.USR"), "Bob Jones\r\n200\r\n1\r\n");
  EXPECT_EQ(Slurp("MOONFLIP.DAT"), "Bob Jones\r\n900\r\n");
}

TEST_F(DataFiles, SettingsFollowTheNumberRule) {
  // Numbers are read in the order of these fields. In the second case "5 rounds 9" gives only 5,
  // and the next number comes from the next line. In the third, -1 becomes 65536 - 1 = 65535 and
  // 66536 becomes 66536 - 65536 = 1000. The literal with Ctrl-Z is split because the digits 50
  // after \x1A would otherwise be read as part of the escape.
  struct Case {
    const char* file;
    int championBonus, gamesPerDay, roundsPerGame, bonusCardCost, startingPoints;
  } cases[] = {
      {"500\r\n3\r\n5\r\n50\r\n1000\r\n", 500, 3, 5, 50, 1000},
      // Blanks and empty lines before a number are skipped, the rest of its line too.
      {"  25 points\r\n\r\n\t3\r\n5 rounds 9\r\n50\r\n-1000\r\nextra\r\n", 25, 3, 5, 50, -1000},
      // Low 16 bits: -1 games a day is no practical limit.
      {"500\r\n-1\r\n5\r\n50\r\n66536\r\n", 500, 65535, 5, 50, 1000},
      // A Ctrl-Z ends the file; the numbers after it read as 0.
      {"500\r\n3\r\n5\r\n\x1A"
       "50\r\n1000\r\n",
       500, 3, 5, 0, 0},
      {"500\r\n3", 500, 3, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Put("MOONFLIP.CFG", c.file);
    // All cases load into the same game, so the zeros expected of a short file must really be
    // stored: values left from the case before, such as 50 and 1000, would fail.
    game::LoadSettings(game);
    const game::GameSettings& s = game.state.settings;
    EXPECT_EQ(s.championBonus, c.championBonus);
    EXPECT_EQ(s.gamesPerDay, c.gamesPerDay);
    EXPECT_EQ(s.roundsPerGame, c.roundsPerGame);
    EXPECT_EQ(s.bonusCardCost, c.bonusCardCost);
    EXPECT_EQ(s.startingPoints, c.startingPoints);
  }
}

TEST_F(DataFiles, BadNumberOrMissingFileIsARunTimeError) {
  Put("MOONFLIP.CFG", "500\r\nx25\r\n5\r\n50\r\n1000\r\n");
  EXPECT_EQ(fakes::HaltCodeOf([&] { game::LoadSettings(game); }), 106);

  Put("MOONFLIP.USR", "Bob Jones\r\n200\r\nthree\r\n");
  EXPECT_EQ(fakes::HaltCodeOf([&] { Committed([&](platform::LockedFiles& f) { game::LoadPlayers(game, f); }); }), 106);

  Put("MOONFLIP.DAT", "Bob Jones\r\n1e3\r\n");
  EXPECT_EQ(fakes::HaltCodeOf([&] { Committed([&](platform::LockedFiles& f) { game::LoadTopTen(game, f); }); }), 106);

  Put("CHAMPION.DAT", "Bob Jones\r\n--4\r\n");
  EXPECT_EQ(fakes::HaltCodeOf([&] { Committed([&](platform::LockedFiles& f) { game::LoadChampion(game, f); }); }), 106);

  std::filesystem::remove("MOONFLIP.USR");
  EXPECT_EQ(fakes::HaltCodeOf([&] { Committed([&](platform::LockedFiles& f) { game::LoadPlayers(game, f); }); }), 2);
}

TEST_F(DataFiles, GamesTodayComeFromTheCallersRecordOfToday) {
  struct Case {
    const char* file;
    int gamesToday;
  } cases[] = {
      {"Zed\r\n200\r\n9\r\nBob Jones\r\n200\r\n2\r\n", 2},
      {"Bob Jones\r\n193\r\n2\r\n", 0},                           // yesterday's stamp
      {"bob jones\r\n200\r\n2\r\n", 0},                           // names match byte for byte
      {"Bob Jones\r\n200\r\n2\r\nBob Jones\r\n193\r\n3\r\n", 0},  // the last one decides
      {"Bob Jones\r\n2005\r\n2\r\n", 2},  // the stamp field holds 3 characters
  };
  game.state.keyName = "Bob Jones";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Put("MOONFLIP.USR", c.file);
    game.state.gamesToday = 0;
    Committed([&](platform::LockedFiles& f) { game::LoadPlayers(game, f); });
    EXPECT_EQ(game.state.gamesToday, c.gamesToday);
  }
  // Records beyond the end of a short file are empty, with an empty name.
  EXPECT_EQ(game.state.players[1].name, "");
  EXPECT_EQ(game.state.players[299].gamesPlayed, 0);
}

TEST_F(DataFiles, BalanceIsCarriedInTheTopTen) {
  struct Case {
    const char* score;
    int balance;
  } cases[] = {
      {"750", 750},
      {"0", 1000},      // a score of 0 gives the starting points
      {"-250", -250},   // a negative balance stays
      {"70000", 4464},  // the low 16 bits
  };
  game.state.keyName = "Bob Jones";
  game.state.settings.startingPoints = 1000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.score);
    Put("MOONFLIP.DAT", std::string("Zed\r\n9000\r\nBob Jones\r\n") + c.score + "\r\n" +
                            Repeat(".........................\r\n0\r\n", 8));
    game.state.balance = 1000;
    Committed([&](platform::LockedFiles& f) { game::LoadTopTen(game, f); });
    EXPECT_EQ(game.state.balance, c.balance);
  }
  EXPECT_EQ(game.state.topTen[0].name, "Zed");
  EXPECT_EQ(game.state.topTen[0].score, 9000);

  Put("MOONFLIP.DAT", kFreeTopTen);
  game.state.balance = 1000;
  Committed([&](platform::LockedFiles& f) { game::LoadTopTen(game, f); });
  EXPECT_EQ(game.state.balance, 1000);
}

TEST_F(DataFiles, ChampionFromTheFileOrFourHundredARound) {
  struct Case {
    int rounds;
    int score;
  } cases[] = {{5, 2000}, {10, 4000}, {100, 32767}};  // stops at the top of 16 bits
  for (const Case& c : cases) {
    game.state.settings.roundsPerGame = static_cast<int16_t>(c.rounds);
    Committed([&](platform::LockedFiles& f) { game::LoadChampion(game, f); });
    EXPECT_EQ(game.state.champion.name, "Moonflip Man");
    EXPECT_EQ(game.state.champion.score, c.score);
  }
  Put("CHAMPION.DAT", "Ann Lee with a name far longer than thirty\r\n3100\r\n");
  Committed([&](platform::LockedFiles& f) { game::LoadChampion(game, f); });
  EXPECT_EQ(game.state.champion.name, "Ann Lee with a name far longer");
  EXPECT_EQ(game.state.champion.score, 3100);
}

TEST_F(DataFiles, SavedTablesAreDosTextInTableOrder) {
  game.state.keyName = "Bob Jones";
  game.state.dayStamp = "200";
  game.state.gamesToday = 2;
  game::RecordPlayer(game);
  Committed([&](platform::LockedFiles& f) { game::SavePlayers(game, f); });
  EXPECT_EQ(Slurp("MOONFLIP.USR"), "Bob Jones\r\n200\r\n2\r\n" + Repeat(" \r\n \r\n0\r\n", 299));

  game.state.topTen[0] = {"Bob Jones", -1234};
  Committed([&](platform::LockedFiles& f) { game::SaveTopTen(game, f); });
  EXPECT_EQ(Slurp("MOONFLIP.DAT"),
            "Bob Jones\r\n-1234\r\n" + Repeat(".........................\r\n0\r\n", 9));
}

// --- commits shared between nodes ---

TEST_F(DataFiles, LeavingKeepsPlayersThatAnotherNodeSavedMeanwhile) {
  game.state.keyName = "Bob Jones";
  game::EnsurePlayerFile(game);
  Committed([&](platform::LockedFiles& f) { game::LoadPlayers(game, f); });
  // Another node commits its caller after this visit loaded the table.
  NodeWrites("MOONFLIP.USR", "Ann Lee\r\n200\r\n3\r\n" + Repeat(" \r\n \r\n0\r\n", 299));

  game.state.gamesToday = 1;
  game::RecordPlayer(game);
  Committed([&](platform::LockedFiles& f) { game::SavePlayers(game, f); });
  EXPECT_EQ(Slurp("MOONFLIP.USR"),
            "Bob Jones\r\n200\r\n1\r\nAnn Lee\r\n200\r\n3\r\n" + Repeat(" \r\n \r\n0\r\n", 298));

  // A table removed meanwhile (a new month on another node) is started afresh, not an error.
  NodeRemoves("MOONFLIP.USR");
  Committed([&](platform::LockedFiles& f) { game::SavePlayers(game, f); });
  EXPECT_EQ(Slurp("MOONFLIP.USR"), "Bob Jones\r\n200\r\n1\r\n" + Repeat(" \r\n \r\n0\r\n", 299));
}

// A share that keeps serving the table from before another node's commit: merging into it would
// write over that commit, so the commit is refused and nothing is written.
TEST_F(DataFiles, NoCommitIntoAnOldCopyOfTheTable) {
  game.state.keyName = "Bob Jones";
  game::EnsurePlayerFile(game);
  Committed([&](platform::LockedFiles& f) { game::LoadPlayers(game, f); });
  const std::string committed = "Ann Lee\r\n200\r\n3\r\n" + Repeat(" \r\n \r\n0\r\n", 299);
  NodeWrites("MOONFLIP.USR", committed);
  Put("MOONFLIP.USR", kEmptyPlayers);  // the old copy, still served

  game.state.gamesToday = 1;
  game::RecordPlayer(game);
  EXPECT_EQ(fakes::HaltCodeOf([&] { Committed([&](platform::LockedFiles& f) { game::SavePlayers(game, f); }); }), platform::kReadError);
  EXPECT_EQ(Slurp("MOONFLIP.USR"), kEmptyPlayers);
}

TEST_F(DataFiles, NewChampionIsSavedOnlyWhileAboveTheOneOnDisk) {
  game.state.champion = {"Bob Jones", 2500};
  Committed([&](platform::LockedFiles& f) { game::SaveChampion(game, f); });  // no file yet
  EXPECT_EQ(Slurp("CHAMPION.DAT"), "Bob Jones\r\n2500\r\n");

  NodeWrites("CHAMPION.DAT", "Ann Lee\r\n2600\r\n");
  Committed([&](platform::LockedFiles& f) { game::SaveChampion(game, f); });
  EXPECT_EQ(Slurp("CHAMPION.DAT"), "Ann Lee\r\n2600\r\n");
  EXPECT_EQ(game.state.champion.name, "Ann Lee");

  NodeWrites("CHAMPION.DAT", "Ann Lee\r\n2499\r\n");
  game.state.champion = {"Bob Jones", 2500};
  Committed([&](platform::LockedFiles& f) { game::SaveChampion(game, f); });
  EXPECT_EQ(Slurp("CHAMPION.DAT"), "Bob Jones\r\n2500\r\n");
}

}  // namespace
