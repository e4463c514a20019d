// The standings: the top ten's order, the scores screen, the number format, the month check and
// the champion.
#include "game/standings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/datafiles.h"
#include "game/game_fixture.h"
#include "platform/screen/textscreen.h"

namespace {

using game::TopTenEntry;
using game::TopTenTable;
using gametest::DoorDirTest;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::Not;

// Checks the standings from pure table functions up to commits on disk. The first tests call
// EnterTopTen and FormatThousands directly. The others use a door directory where NodeWrites and
// NodeRemoves play another node, then run UpdateTopTen, CheckNewMonth or CheckChampion and compare
// files, screen cells and sent bytes. A scores or champion screen waits for a key, so one must be
// queued before each call that shows it. The constant here is the name of a free entry, 25 full
// stops.
const std::string kFree = ".........................";

// Renders each entry as "name score", so that a whole table can be compared in one step and a
// failure prints readable rows.
std::vector<std::string> Rows(const TopTenTable& t) {
  std::vector<std::string> rows;
  for (const TopTenEntry& e : t) rows.push_back(e.name + " " + std::to_string(e.score));
  return rows;
}

// Entries not given keep the table's default, which the expected rows show as free entries with 0
// points. The list must not be longer than the table, as nothing checks the index.
TopTenTable Table(std::vector<TopTenEntry> entries) {
  TopTenTable t;
  for (size_t k = 0; k < entries.size(); ++k) t[k] = entries[k];
  return t;
}

// The order among equal balances is part of the result. With X entering at 400, B and C, also at
// 400, change places; a stable sort would keep B before C and fail. A newcomer needs at least
// entry 10's score: 5 against 5 replaces J, 4 does not. A caller already listed is updated without
// that test, so Bob stays with -20, below the free entries at 0.
TEST(TopTen, EnteringABalanceFollowsTheExchangeSort) {
  const std::string f0 = kFree + " 0";
  // A table whose ten entries are all taken, entry 10 at 5 points.
  const std::vector<TopTenEntry> full = {{"A", 90}, {"B", 80}, {"C", 70}, {"D", 60}, {"E", 50},
                                         {"F", 40}, {"G", 30}, {"H", 20}, {"I", 10}, {"J", 5}};
  struct Case {
    const char* what;
    std::vector<TopTenEntry> before;
    const char* caller;
    int balance;
    std::vector<std::string> after;
  } cases[] = {
      {"ties end as the exchange sort leaves them",
       {{"A", 500}, {"B", 400}, {"C", 400}, {"D", 300}},
       "X",
       400,
       {"A 500", "C 400", "B 400", "X 400", "D 300", f0, f0, f0, f0, f0}},
      {"into a free table", {}, "Bob", 100, {"Bob 100", f0, f0, f0, f0, f0, f0, f0, f0, f0}},
      {"equal to entry 10 takes it",
       full,
       "Bob",
       5,
       {"A 90", "B 80", "C 70", "D 60", "E 50", "F 40", "G 30", "H 20", "I 10", "Bob 5"}},
      {"one point less leaves the table",
       full,
       "Bob",
       4,
       {"A 90", "B 80", "C 70", "D 60", "E 50", "F 40", "G 30", "H 20", "I 10", "J 5"}},
      {"a known caller whose balance dropped moves down and stays",
       {{"Bob", 500}, {"A", 400}, {"B", 300}},
       "Bob",
       -20,
       {"A 400", "B 300", f0, f0, f0, f0, f0, f0, f0, "Bob -20"}},
      {"a negative balance does not push out a free entry",
       {{"A", 400}},
       "Bob",
       -1,
       {"A 400", f0, f0, f0, f0, f0, f0, f0, f0, f0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TopTenTable t = Table(c.before);
    game::EnterTopTen(t, c.caller, c.balance);
    EXPECT_THAT(Rows(t), ElementsAreArray(c.after));
  }
}

// The sign is no digit when groups of three are counted: -100000 must not become "-,100,000".
// INT32_MIN has no positive counterpart in 32 bits, so its digits cannot come from simply negating
// the number.
TEST(TopTen, ThousandsAreSeparatedByCommas) {
  struct Case {
    int32_t n;
    const char* text;
  } cases[] = {
      {0, "0"},
      {999, "999"},
      {1000, "1,000"},
      {-500, "-500"},
      {-1234, "-1,234"},
      {1234567, "1,234,567"},
      {-100000, "-100,000"},
      {INT32_MIN, "-2,147,483,648"},
  };
  for (const Case& c : cases) EXPECT_EQ(game::FormatThousands(c.n), c.text) << c.n;
}

class Standings : public DoorDirTest {};

TEST_F(Standings, ScoresViewKeepsWhatAnotherNodeCommittedMeanwhile) {
  Put("MOONFLIP.TIM", "12\r\n");
  game.state.keyName = "Bob Jones";
  game::EnsureTopTenFile(game);
  // Leaves an all-free table in memory, which is out of date as soon as the other node writes
  // below.
  Committed([&](platform::LockedFiles& f) { game::LoadTopTen(game, f); });
  // Another node's caller commits after this visit loaded the table.
  std::string other = "Ann Lee\r\n900\r\n";
  for (int k = 0; k < 9; ++k) other += kFree + "\r\n0\r\n";
  NodeWrites("MOONFLIP.DAT", other);
  game.state.balance = 1200;
  CallerTypes("x");
  // The update has to read the file again under the lock before entering the balance. Writing the
  // table loaded earlier would wipe out Ann Lee's 900.
  game::UpdateTopTen(game);

  std::string expected = "Bob Jones\r\n1200\r\nAnn Lee\r\n900\r\n";
  for (int k = 0; k < 8; ++k) expected += kFree + "\r\n0\r\n";
  EXPECT_EQ(Slurp("MOONFLIP.DAT"), expected);
  // The table in memory is refreshed by the same commit, so it now holds the other node's entry
  // too.
  EXPECT_EQ(game.state.topTen[1].name, "Ann Lee");
  EXPECT_THAT(line.sent, HasSubstr("For December 2026"));
  EXPECT_THAT(line.sent, HasSubstr("1,200"));
  EXPECT_THAT(line.sent, HasSubstr("Press ["));
}

TEST_F(Standings, ScoresScreenCentresTheHeadingAndListsTheEntriesInTheirColumns) {
  std::string table = "Ann Lee\r\n1234567\r\n";
  for (int k = 0; k < 8; ++k) table += kFree + "\r\n0\r\n";
  NodeWrites("MOONFLIP.DAT", table + "Bob Jones\r\n-1234\r\n");
  game.state.keyName = "Cy Low";
  // Entry 10 stands at -1234, so -5000 does not get in and the listed rows are the same for every
  // stamp.
  game.state.balance = -5000;  // below the table: it is shown as it is
  struct Case {
    const char* stamp;
    const char* heading;
    // The columns follow 40 minus half the length, rounded down: 14 characters start at 40 - 7 =
    // 33, 13 at 40 - 6 = 34, and the bare year at 40 - 2 = 38. A stamp outside the months leaves
    // only the year. 65539 is 65536 + 3, so its low 16 bits give March.
    int column;  // where the heading starts on row 3
  } cases[] = {{"3\r\n", "For March 2026", 33},
               {"6\r\n", "For June 2026", 34},
               {"13\r\n", "2026", 38},
               {"0\r\n", "2026", 38},
               {"65539\r\n", "For March 2026", 33}};  // the stamp keeps its low 16 bits
  const auto& screen = fake.pc.screen;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stamp);
    Put("MOONFLIP.TIM", c.stamp);
    line.sent.clear();
    CallerTypes("x");
    game::UpdateTopTen(game);
    const std::string heading = c.heading;
    // RowText counts from 0 and columns from 1, so column - 2 is the cell before the heading.
    // Taking one more cell on each side proves that the heading starts and ends exactly there.
    EXPECT_EQ(screen.RowText(3).substr(static_cast<size_t>(c.column - 2), heading.size() + 2),
              " " + heading + " ");
    EXPECT_EQ(platform::Background(screen.At(c.column, 3).attr), 1);
    EXPECT_EQ(platform::Foreground(screen.At(c.column, 3).attr), 15);
    if (heading.size() == 4) {
      EXPECT_THAT(line.sent, Not(HasSubstr("For ")));
    }
  }
  // Entry 1 is on row 8 and entry 10 on row 17. Index 17 is column 18, where names start, and
  // index 52 is column 53, where scores start.
  EXPECT_EQ(screen.RowText(8).substr(17, 7), "Ann Lee");
  EXPECT_EQ(screen.RowText(8).substr(52, 9), "1,234,567");
  EXPECT_EQ(screen.RowText(12).substr(17, 25), kFree);
  EXPECT_EQ(screen.RowText(17).substr(17, 9), "Bob Jones");
  EXPECT_EQ(screen.RowText(17).substr(52, 6), "-1,234");
  EXPECT_EQ(platform::Foreground(screen.At(18, 8).attr), 15);
  EXPECT_EQ(platform::Foreground(screen.At(53, 8).attr), 10);
  EXPECT_EQ(platform::Background(screen.At(53, 8).attr), 1);
}

// A door server's league: two BBSes' callers of one name are two players, each shown with the
// tag of their BBS; a server of one BBS keeps them one.
TEST_F(Standings, TwoBbsesCallersOfOneNameAreTwoPlayersInTheTopTen) {
  Put("MOONFLIP.TIM", "12\r\n");
  game::EnsureTopTenFile(game);
  // One caller's look at the scores. The key name must be made after the tag and oneBbs are set
  // and before the update, which finds the caller's entry by that name.
  auto visit = [&](const char* tag, bool oneBbs, int32_t balance) {
    door.info.userFirstName = "MARY";
    door.info.userLastName = "SMITH";
    door.info.callerTag = tag;
    door.info.server.oneBbs = oneBbs;
    game::MakeKeyName(game);
    game.state.balance = balance;
    CallerTypes("x");
    game::UpdateTopTen(game);
  };
  visit("ABC", false, 1500);
  visit("XYZ", false, 1200);
  std::string expected = "[ABC] Mary Smith\r\n1500\r\n[XYZ] Mary Smith\r\n1200\r\n";
  for (int k = 0; k < 8; ++k) expected += kFree + "\r\n0\r\n";
  EXPECT_EQ(Slurp("MOONFLIP.DAT"), expected);
  const auto& screen = fake.pc.screen;
  EXPECT_EQ(screen.RowText(8).substr(17, 16), "[ABC] Mary Smith");
  EXPECT_EQ(screen.RowText(9).substr(17, 16), "[XYZ] Mary Smith");

  // Start again from an empty table, or the two tagged entries would still be there beside the
  // untagged one.
  NodeRemoves("MOONFLIP.DAT");
  game::EnsureTopTenFile(game);
  visit("ABC", true, 1500);
  // Without tags both visits have the key "Mary Smith", so 1700 replaces 1500 in the one entry
  // instead of taking a second.
  visit("XYZ", true, 1700);
  expected = "Mary Smith\r\n1700\r\n";
  for (int k = 0; k < 9; ++k) expected += kFree + "\r\n0\r\n";
  EXPECT_EQ(Slurp("MOONFLIP.DAT"), expected);
}

// The fake clock stands in December, so stamp 12 is the current month. Without a stamp the top ten
// is removed but the player file kept; a stamp of another month removes both. The champion
// outlives every case. Only the first start sends a form feed, which clears the caller's screen.
TEST_F(Standings, MonthCheck) {
  struct Case {
    const char* what;
    const char* stamp;  // nullptr: no MOONFLIP.TIM
    bool reset, playersKept, cleared;
  } cases[] = {
      {"first start", nullptr, true, true, true},
      {"a new month", "11\r\n", true, false, false},
      {"the same month", "12\r\n", false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // An earlier case leaves a stamp behind, which must go before the case that has none.
    NodeRemoves("MOONFLIP.TIM");
    if (c.stamp) NodeWrites("MOONFLIP.TIM", c.stamp);
    NodeWrites("MOONFLIP.DAT", "Ann Lee\r\n900\r\n");
    NodeWrites("MOONFLIP.USR", "Ann Lee\r\n200\r\n3\r\n");
    NodeWrites("CHAMPION.DAT", "Ann Lee\r\n2600\r\n");
    line.sent.clear();

    game::CheckNewMonth(game);
    // c.stamp is compared only where no reset is expected, and those cases have a stamp, so the
    // null pointer never reaches the comparison.
    EXPECT_EQ(Slurp("MOONFLIP.TIM"), c.reset ? "12\r\n" : c.stamp);
    EXPECT_EQ(Exists("MOONFLIP.DAT"), !c.reset);
    EXPECT_EQ(Exists("MOONFLIP.USR"), c.playersKept);
    EXPECT_EQ(Slurp("CHAMPION.DAT"), "Ann Lee\r\n2600\r\n");
    if (c.reset) {
      EXPECT_THAT(line.sent, HasSubstr("\xFE"));
      EXPECT_THAT(line.sent, HasSubstr(" Resetting game for new month. . ."));
    } else {
      EXPECT_THAT(line.sent, Not(HasSubstr("Resetting")));
    }
    EXPECT_EQ(line.sent.find('\x0C') != std::string::npos, c.cleared);
  }

  // A stamp that is not a number ends the program with code 106; it is not taken for a new month,
  // which would remove the standings.
  NodeWrites("MOONFLIP.TIM", "Dec\r\n");
  EXPECT_EQ(fakes::HaltCodeOf([&] { game::CheckNewMonth(game); }), 106);
}

TEST_F(Standings, OnlyAHigherTotalCrownsAndPaysTheBonus) {
  game.state.keyName = "Bob Jones";
  game.state.champion = {"Moonflip Man", 2000};
  game.state.settings.championBonus = 500;
  game.state.balance = 1000;

  // A total equal to the champion's is not enough. Nothing is sent and no key is awaited, so none
  // is queued for this call.
  game.state.cumulativeTotal = 2000;
  game::CheckChampion(game);
  EXPECT_FALSE(game.state.newChampion);
  EXPECT_EQ(game.state.balance, 1000);
  EXPECT_EQ(line.sent, "");

  game.state.cumulativeTotal = 2001;
  CallerTypes("x");
  game::CheckChampion(game);
  EXPECT_TRUE(game.state.newChampion);
  EXPECT_EQ(game.state.champion.name, "Bob Jones");
  EXPECT_EQ(game.state.champion.score, 2001);
  // The bonus goes straight onto the balance: 1000 + 500.
  EXPECT_EQ(game.state.balance, 1500);
  EXPECT_THAT(line.sent,
              HasSubstr("\x04 CONGRATULATIONS!  You are the new Moonflip CHAMPION! \x04"));
  // The screen still names the beaten champion and the old total, although the state already holds
  // the new ones when the call returns.
  EXPECT_THAT(line.sent, HasSubstr("2000"));
  EXPECT_THAT(line.sent, HasSubstr("Moonflip Man"));
  EXPECT_THAT(line.sent, HasSubstr(" extra Points!!"));

  // A second crown in the same visit beats the score just set; the bonus stops at 16 bits.
  game.state.balance = 32500;
  game.state.cumulativeTotal = 2002;
  CallerTypes("x");
  game::CheckChampion(game);
  EXPECT_EQ(game.state.champion.score, 2002);
  // 32500 + 500 would be 33000, so the balance stops at 32767 instead of wrapping to a negative
  // number.
  EXPECT_EQ(game.state.balance, 32767);
}

}  // namespace
