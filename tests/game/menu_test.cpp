// Start-up, the main menu, the games-per-day check, the instructions offer and the farewell.
#include "game/menu.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "doorlayer/console.h"
#include "game/datafiles.h"
#include "game/game_fixture.h"
#include "game/state.h"

namespace gametest {
namespace {

// Runs the key name, day stamp and saturating addition helpers on tables of inputs, then drives
// the menu and the whole start-up with scripted keys against a fake PC. The menu and start-up
// tests set up state and files, queue keys, call the game and read back screen cells, bytes sent
// and data files. MainMenu and RunDoor are left by a halt, so their result is a halt code:
// kOutOfKeys when the script is used up at a prompt, 0 for an ordinary end. Loops over cases reuse
// one Game, so a pass must set again whatever the last one changed.
constexpr const char* kSettings = "500\r\n3\r\n5\r\n50\r\n1000\r\n";
constexpr const char* kMenuLine = "[P]lay Game, [S]cores, [I]nstructions, or [Q]uit: ";

// Only the first character of each part keeps its case, so "jOHN" gives "john" and "MARY ANN",
// being one part, gives "Mary ann". The blank between the parts stays even when one part is empty.
// The last case shows the cut at 30 characters: 16 for the first name, 1 blank, 13 of the last
// name.
TEST(KeyNameTest, EachPartKeepsItsFirstCharacterAndLowersTheRest) {
  struct Case {
    std::string first, last, want;
  };
  const Case cases[] = {
      {"JOHN", "SMITH", "John Smith"},
      {"MARY ANN", "O'NEIL", "Mary ann O'neil"},
      {"jOHN", "sMITH", "john smith"},
      {"", "SMITH", " Smith"},
      {"BOB", "", "Bob "},
      {"\x8EKE", "\x99ZTURK-2", "\x8Eke \x99zturk-2"},  // bytes above 127 stay as they are
      {"ABCDEFGHIJKLMNOP", "QRSTUVWXYZABCDEFGH", "Abcdefghijklmnop Qrstuvwxyzabc"},
  };
  fakes::FakePc fake;
  door::Door door(fake.pc, {});
  game::Game game(door);
  for (const Case& c : cases) {
    door.info.userFirstName = c.first;
    door.info.userLastName = c.last;
    game::MakeKeyName(game);
    EXPECT_EQ(game.state.keyName, c.want) << c.first << "/" << c.last;
  }
}

// Callers of one name from two BBSes must not share a record, so the tag becomes part of the key.
// With oneBbs set, or with no tag, the key is the bare name.
TEST(KeyNameTest, ADoorServersCallerCarriesTheirBbsTagUnlessTheServerServesOneBbs) {
  struct Case {
    const char* tag;
    bool oneBbs;
    const char* want;
  };
  const Case cases[] = {
      {"ABC", false, "[ABC] Mary Smith"},
      {"ABC", true, "Mary Smith"},
      {"", false, "Mary Smith"},  // an untagged caller, or a door that serves no rlogin line
      {"LONGTAG8", false, "[LONGTAG8] Mary Smith"},
  };
  fakes::FakePc fake;
  door::Door door(fake.pc, {});
  game::Game game(door);
  for (const Case& c : cases) {
    door.info.userFirstName = "MARY";
    door.info.userLastName = "SMITH";
    door.info.callerTag = c.tag;
    door.info.server.oneBbs = c.oneBbs;
    game::MakeKeyName(game);
    EXPECT_EQ(game.state.keyName, c.want) << c.tag << (c.oneBbs ? " ONEBBS" : "");
  }
  // The tag counts towards the files' 30 characters.
  door.info.userFirstName = "ABCDEFGHIJKLMNOP";
  // "[LONGTAG8] " takes 11 characters, the first name 16 and the blank 1, which leaves 2 of the 30
  // for the last name: "Qr".
  door.info.userLastName = "QRSTUVWXYZ";
  door.info.callerTag = "LONGTAG8";
  door.info.server.oneBbs = false;
  game::MakeKeyName(game);
  EXPECT_EQ(game.state.keyName, "[LONGTAG8] Abcdefghijklmnop Qr");
}

// The weekday is the last digit and the day of the month stands before it, so 20 and 5 give "205".
// It is taken from the date passed in, not worked out from it, and neither the year nor the month
// enters the stamp.
TEST(DayStampTest, DayOfMonthThenDayOfWeekWithoutLeadingZeros) {
  EXPECT_EQ(game::MakeDayStamp({2026, 1, 7, 3}), "73");
  EXPECT_EQ(game::MakeDayStamp({2026, 1, 20, 5}), "205");
  EXPECT_EQ(game::MakeDayStamp({2026, 1, 1, 0}), "10");
  EXPECT_EQ(game::MakeDayStamp({2026, 1, 31, 6}), "316");
}

// The amount added is 32 bits wide, so the sum must be formed in more than 16 bits before it is
// limited. In the two cases with 65535 the exact sum lands on the end of the range: -32768 + 65535
// is 32767.
TEST(SaturatingAddTest, StopsAtTheEndsOfThe16BitRange) {
  struct Case {
    int16_t a;
    int32_t b;
    int16_t want;
  };
  const Case cases[] = {
      {1000, 20, 1020},       {1000, -1010, -10},      {32000, 1000, 32767},
      {32767, 1, 32767},      {-32000, -1000, -32768}, {-32768, -1, -32768},
      {-32768, 65535, 32767}, {32767, -65535, -32768}, {5, 0, 5},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(game::SaturatingAdd(c.a, c.b), c.want) << c.a << " + " << c.b;
  }
}

class MenuTest : public GameTest {};

TEST_F(MenuTest, MenuLineCarriesItsLettersInTheBrackets) {
  game.state.roundNumber = 4;
  game.state.cumulativeTotal = -50;
  // No key is typed: the menu waits, and the screen is read as the caller sees it then.
  EXPECT_EQ(fakes::HaltCodeOf([&] { game::MainMenu(game); }), kOutOfKeys);

  EXPECT_EQ(TextAt(1, 20, 50), kMenuLine);
  for (int column : {2, 15, 25, 44}) EXPECT_EQ(ForeAt(column, 20), 15) << column;
  for (int column : {1, 3, 14, 16, 24, 26, 43, 45, 50}) EXPECT_EQ(ForeAt(column, 20), 11) << column;
  // Each letter is put in its place by an absolute cursor move. The tail "]uit: " goes out again
  // after the Q so that the cursor ends behind the prompt, where the caller's key belongs.
  EXPECT_NE(line.sent.find("\x1b[20;2fP\x1b[20;15fS\x1b[20;25fI\x1b[20;44fQ\x1b[1;36m]uit: "),
            std::string::npos);
  // Every visit to the menu starts a fresh game's counters, shown on the board.
  EXPECT_EQ(game.state.roundNumber, 1);
  EXPECT_EQ(game.state.cumulativeTotal, 0);
  // The round number is padded to 6 cells, so a shorter number wipes what a longer one left on the
  // board.
  EXPECT_EQ(TextAt(28, 14, 6), "1     ");
  EXPECT_EQ(TextAt(1, 1, 15), "Moonflip! v3.0+");
}

TEST_F(MenuTest, MenuKeysInEitherCaseAndOthersJustRedrawTheMenu) {
  // With no games allowed, P gets the refusal at once and comes back to the menu, so no case needs
  // the keys of a whole game.
  game.state.settings.gamesPerDay = 0;
  struct Case {
    std::string keys;
    std::string shown;  // what the key leads to
  };
  const Case cases[] = {
      {"p", "Sorry you may only play \x1b[1;37m0\x1b[1;31m games per day!"},
      {"P", "Sorry you may only play \x1b[1;37m0\x1b[1;31m games per day!"},
      {"in", "Would you like Instructions? (y/N): "},
      {"In", "Would you like Instructions? (y/N): "},
      {"x", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    line.sent.clear();
    CallerTypes(c.keys);  // after I, the n answers the instructions offer
    EXPECT_EQ(fakes::HaltCodeOf([&] { game::MainMenu(game); }), kOutOfKeys);
    // The tail of the prompt goes out once per drawing of the menu. Two of them mean the first
    // menu and the one after the key, where the script ends.
    EXPECT_EQ(TimesSent("]uit: "), 2) << "the menu comes again after the key";
    if (!c.shown.empty()) {
      EXPECT_EQ(TimesSent(c.shown), 1);
    }
    EXPECT_EQ(game.state.gamesToday, 0);
  }
}

TEST_F(MenuTest, ScoresFromTheMenuCommitTheBalance) {
  // The table must be on disk before S is pressed, because the scores screen commits to it. The
  // balance is in memory only until then.
  game::EnsureTopTenFile(game);
  Put("MOONFLIP.TIM", "12\r\n");
  game.state.balance = 1234;
  CallerTypes("s");
  TypesLater(" ");  // leaves the scores screen
  EXPECT_EQ(fakes::HaltCodeOf([&] { game::MainMenu(game); }), kOutOfKeys);
  EXPECT_EQ(TimesSent("Updating Current Top Ten Scores. . .\r\n"), 1);
  EXPECT_NE(Slurp("MOONFLIP.DAT").find("John Smith\r\n1234\r\n"), std::string::npos);
  EXPECT_EQ(TimesSent("]uit: "), 2);
}

// The two counts differ in signedness and must be compared in a wider type. As 16-bit signed,
// 65535 would be -1 and refuse the tenth game; as unsigned, -1 would be 65535 and refuse a caller
// whom -1 < 0 lets play. An equal count, 3 of 3, is refused.
TEST_F(MenuTest, GamesPerDayCountsAGameAsSoonAsItStarts) {
  struct Case {
    int16_t gamesToday;
    uint16_t gamesPerDay;
    bool plays;
  };
  const Case cases[] = {
      {2, 3, true}, {3, 3, false}, {0, 0, false}, {-1, 0, true}, {9, 65535, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.gamesToday);
    line.sent.clear();
    game.state.gamesToday = c.gamesToday;
    game.state.settings.gamesPerDay = c.gamesPerDay;
    game.state.balance = 0;  // a game that starts ends at once for want of points
    game::StartGame(game);
    if (c.plays) {
      // The count goes up before the balance is looked at, so even a game that ends for want of
      // points uses up one of the day's games.
      EXPECT_EQ(game.state.gamesToday, c.gamesToday + 1);
      EXPECT_EQ(TextAt(70, 16, static_cast<int>(std::to_string(c.gamesToday + 1).size())),
                std::to_string(c.gamesToday + 1));
      EXPECT_EQ(TimesSent("You have no points left to bet!"), 1);
    } else {
      EXPECT_EQ(game.state.gamesToday, c.gamesToday);
      std::string want =
          "Sorry you may only play " + std::to_string(c.gamesPerDay) + " games per day!";
      EXPECT_EQ(TextAt(1, 20, static_cast<int>(want.size())), want);
      EXPECT_EQ(ForeAt(1, 20), 12);
      // "Sorry you may only play " is 24 characters long, so the limit itself starts in column 25,
      // in bright white within a bright red line.
      EXPECT_EQ(ForeAt(25, 20), 15);
      EXPECT_EQ(TimesSent("You have no points left to bet!"), 0);
    }
  }
}

TEST_F(MenuTest, InstructionsOnlyForYes) {
  Put("INSTRUCT.DOC", "Turn three cards.\r\n");
  struct Case {
    std::string keys;
    bool shown;
  };
  // Only Y in either case shows the text; Enter and any other key listed here count as no. The
  // blank after y is for the pause at the end of the text, and the refusals have no second key.
  const Case cases[] = {{"y ", true}, {"Y ", true}, {"n", false}, {"\r", false}, {"q", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    line.sent.clear();
    CallerTypes(c.keys.substr(0, 1));
    TypesLater(c.keys.substr(1));  // leaves the instructions
    game::ShowInstructions(game);
    EXPECT_EQ(TimesSent("Turn three cards."), c.shown ? 1 : 0);
    EXPECT_EQ(TimesSent("ANY KEY"), c.shown ? 1 : 0);
    // Both inputs must be drained: a key left over would mean the offer or the pause read fewer
    // keys than the case supplies, and the next case would start with it.
    EXPECT_TRUE(line.incoming.empty());
    EXPECT_TRUE(fake.keyboard.keys.empty());
  }
}

TEST_F(MenuTest, QuitCommitsTheStandingSaysGoodbyeAndEnds) {
  // Both passes give the state a champion record of 2100. Only newChampion differs, and it alone
  // decides whether CHAMPION.DAT is written on leaving.
  for (bool champion : {false, true}) {
    SCOPED_TRACE(champion);
    std::filesystem::remove("CHAMPION.DAT");
    game::EnsurePlayerFile(game);
    game::EnsureTopTenFile(game);
    Put("MOONFLIP.TIM", "12\r\n");
    game.state.gamesToday = 2;
    game.state.balance = 1500;
    game.state.newChampion = champion;
    game.state.champion = {"John Smith", 2100};
    CallerTypes("Q");
    TypesLater(" ");  // leaves the scores screen
    EXPECT_EQ(fakes::HaltCodeOf([&] { game::MainMenu(game); }), 0);

    EXPECT_EQ(TextAt(1, 1, 31), "Thank you for playing Moonflip!");
    EXPECT_EQ(ForeAt(1, 1), 9);
    EXPECT_EQ(ForeAt(23, 1), 15);
    EXPECT_NE(line.sent.find("\x1b[1;32mReturning to BBS . . ."), std::string::npos);
    // rfind with position 0 can match only at the start, so a result of 0 means the file begins
    // with this record.
    EXPECT_EQ(Slurp("MOONFLIP.USR").rfind("John Smith\r\n200\r\n2\r\n", 0), 0u);
    EXPECT_NE(Slurp("MOONFLIP.DAT").find("John Smith\r\n1500\r\n"), std::string::npos);
    EXPECT_EQ(std::filesystem::exists("CHAMPION.DAT"), champion);
  }
}

TEST_F(MenuTest, CarrierLostInAGameWritesNoGameFile) {
  game::EnsurePlayerFile(game);
  Put("MOONFLIP.DAT", "John Smith\r\n800\r\n" + std::string("Zed\r\n5\r\n") +
                          "Amy\r\n4\r\nBo\r\n3\r\nCy\r\n2\r\nDi\r\n1\r\n" +
                          "Ed\r\n1\r\nFi\r\n1\r\nGus\r\n1\r\nHal\r\n1\r\n");
  Put("MOONFLIP.TIM", "12\r\n");
  // Copies taken before the game starts, to be compared byte for byte afterwards. The stored 800
  // differs from the 1000 in memory, so a commit of the balance would show.
  const std::string players = Slurp("MOONFLIP.USR"), topTen = Slurp("MOONFLIP.DAT");
  // The same dropping line stands behind both drivers, so the test does not depend on which of
  // them the link opens.
  door.link.SetBackend(door::serial::LinkDriver::kFossil, std::make_unique<DropsWhenQuiet>(line));
  door.link.SetBackend(door::serial::LinkDriver::kInternal, std::make_unique<DropsWhenQuiet>(line));
  door.link.Open(1);
  game.state.balance = 1000;
  CallerTypes("p10\r1");  // a game started, its bet placed, one card turned

  EXPECT_EQ(fakes::HaltCodeOf([&] { game::MainMenu(game); }), 0);
  EXPECT_EQ(game.state.gamesToday, 1) << "the game was counted, in memory only";
  // One card turned shows that the line dropped in the middle of a round, after the bet was
  // accepted, and not at the menu.
  EXPECT_EQ(game.state.cardsTurned, 1);
  EXPECT_EQ(Slurp("MOONFLIP.USR"), players);
  EXPECT_EQ(Slurp("MOONFLIP.DAT"), topTen);
  EXPECT_FALSE(std::filesystem::exists("CHAMPION.DAT"));
}

// Starts the door as a local logon, with the control file and the typed name in place. The base
// SetUp must run first, as it prepares the directory and keyboard used here. MOONFLIP.CFG is left
// to each test, since its absence is itself a case.
class StartUpTest : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    Put("MOONFLIP.CTL", "BBSTYPE LOCAL\r\nSTATUS OFF\r\n");
    fake.keyboard.Type("JOHN SMITH\r");  // the local logon's name
  }
  // A set makes the comparison independent of the order in which the directory lists its files.
  std::set<std::string> Files() const {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(".")) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }
};

TEST_F(StartUpTest, MissingSettingsFileStopsBeforeAnythingIsWritten) {
  EXPECT_EQ(fakes::HaltCodeOf([&] { game::RunDoor(door); }), 0);
  EXPECT_EQ(TextAt(1, 1, 36), "MOONFLIP.CFG MISSING!  Notify SysOp!");
  EXPECT_EQ(Files(), std::set<std::string>{"MOONFLIP.CTL"});
}

TEST_F(StartUpTest, NoParameterStopsBeforeAnythingIsWritten) {
  Put("MOONFLIP.CFG", kSettings);
  // A second door with an empty parameter list on the same fake PC. The settings file is present,
  // so the missing parameter is what stops the start.
  door::Door bare(fake.pc, {});
  EXPECT_EQ(fakes::HaltCodeOf([&] { game::RunDoor(bare); }), 0);
  EXPECT_EQ(TextAt(1, 1, 38), "No Parameters Specified, Notify SysOp!");
  // The macro would split the braced list at its comma, hence the parentheses around each
  // argument.
  EXPECT_EQ((Files()), (std::set<std::string>{"MOONFLIP.CFG", "MOONFLIP.CTL"}));
}

TEST_F(StartUpTest, FreshDirectoryStartsTheMonthAndShowsTheBoard) {
  Put("MOONFLIP.CFG", kSettings);
  fake.keyboard.Type("n");  // no instructions; then the menu waits
  EXPECT_EQ(fakes::HaltCodeOf([&] { game::RunDoor(door); }), kOutOfKeys);

  EXPECT_TRUE(door.console.pagePauseOn == false);
  EXPECT_EQ(door.info.doorTitle, "Moonflip! v3.0+");
  EXPECT_EQ(TextAt(1, 1, 15), "Moonflip! v3.0+");
  // With no CHAMPION.DAT in the directory, the game falls back on this built-in champion and
  // total.
  const std::string champion = "Moonflip Man with a 2000 Cumulative Total";
  EXPECT_EQ(TextAt(28, 12, static_cast<int>(champion.size())), champion);
  // A new caller's balance is the last value in kSettings, 1000, padded to 8 cells.
  EXPECT_EQ(TextAt(28, 16, 8), "1000    ");
  EXPECT_EQ(TextAt(1, 20, 50), kMenuLine);
  for (const char* name : {"MOONFLIP.TIM", "MOONFLIP.USR", "MOONFLIP.DAT"}) {
    EXPECT_TRUE(Files().count(name)) << name;
  }
}

TEST_F(StartUpTest, QuitAfterStartUpStoresTheCallerUnderTheKeyName) {
  Put("MOONFLIP.CFG", kSettings);
  // The n declines the instructions, the q leaves from the menu, and the blank typed later closes
  // the scores screen shown on the way out.
  fake.keyboard.Type("nq");
  TypesLater(" ");
  EXPECT_EQ(fakes::HaltCodeOf([&] { game::RunDoor(door); }), 0);
  // The logon typed JOHN SMITH, yet the record carries the key name. It is stored even though no
  // game was played, with a count of 0.
  EXPECT_EQ(Slurp("MOONFLIP.USR").rfind("John Smith\r\n200\r\n0\r\n", 0), 0u);
  EXPECT_EQ(Slurp("MOONFLIP.DAT").rfind("John Smith\r\n1000\r\n", 0), 0u);
  EXPECT_FALSE(Files().count("CHAMPION.DAT"));
}

}  // namespace
}  // namespace gametest
