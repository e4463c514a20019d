// Names that hold control codes, from drop files and earlier callers: every screen shows them
// with the codes as full stops, and the data files keep their bytes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/datafiles.h"
#include "game/game_fixture.h"
#include "game/menu.h"
#include "game/standings.h"

namespace gametest {
namespace {

using ::testing::HasSubstr;

const std::string kFree = ".........................";

class ShownNames : public GameTest {
 protected:
  struct Names {
    std::string first, second, champion, caller;
  };

  // A visit in which each name is shown: the old champion's screen when the caller takes the
  // title, the board, the scores from the menu and again on leaving. What the caller received.
  std::string Visit(const Names& n) {
    Put("MOONFLIP.TIM", "12\r\n");
    std::string dat = n.first + "\r\n900\r\n" + n.second + "\r\n800\r\n";
    for (int k = 0; k < 8; ++k) dat += kFree + "\r\n0\r\n";
    NodeWrites("MOONFLIP.DAT", dat);
    std::string usr = n.second + "\r\n200\r\n2\r\n";
    for (int k = 0; k < 299; ++k) usr += " \r\n \r\n0\r\n";
    NodeWrites("MOONFLIP.USR", usr);
    NodeWrites("CHAMPION.DAT", n.champion + "\r\n2000\r\n");

    game::GameState& s = game.state;
    s.keyName = n.caller;
    s.newChampion = false;
    s.balance = s.settings.startingPoints;
    Committed([&](platform::LockedFiles& f) { game::LoadChampion(game, f); });
    Committed([&](platform::LockedFiles& f) { game::LoadPlayers(game, f); });
    Committed([&](platform::LockedFiles& f) { game::LoadTopTen(game, f); });
    line.sent.clear();

    s.cumulativeTotal = 2001;
    CallerTypes("x");
    game::CheckChampion(game);
    CallerTypes("SxQx");
    EXPECT_EQ(fakes::HaltCodeOf([&] { game::MainMenu(game); }), 0);
    return line.sent;
  }
};

TEST_F(ShownNames, ControlCodesReachTheCallerAsFullStopsAndTheFilesKeepThem) {
  // A window title, blink, a clear and a bell, and a code page 437 letter that stays.
  const Names hostile{"Mal\x1b[5mory", "Eve\x1b]0;owned\x07", "Rex\x1b[2J\x1b[H\x08\x7f",
                      "Zed\x1b]2;t\x07\x82"};
  const Names dotted{"Mal.[5mory", "Eve.]0;owned.", "Rex.[2J.[H..", "Zed.]2;t.\x82"};

  std::string sent = Visit(hostile);
  // The files hold the names as they were given.
  EXPECT_THAT(Slurp("MOONFLIP.DAT"), HasSubstr(hostile.caller + "\r\n1500\r\n" + hostile.first +
                                               "\r\n900\r\n" + hostile.second + "\r\n800\r\n"));
  EXPECT_THAT(Slurp("MOONFLIP.USR"), HasSubstr(hostile.second + "\r\n200\r\n2\r\n"));
  EXPECT_THAT(Slurp("MOONFLIP.USR"), HasSubstr(hostile.caller + "\r\n200\r\n0\r\n"));
  EXPECT_EQ(Slurp("CHAMPION.DAT"), hostile.caller + "\r\n2001\r\n");

  // Each name was shown where it belongs...
  EXPECT_THAT(sent, HasSubstr(" set by \x1b[1;37mRex.[2J.[H.."));         // champion screen
  EXPECT_THAT(sent, HasSubstr("\x1b[12;28f\x1b[1;37mZed.]2;t.\x82"));       // board
  EXPECT_THAT(sent, HasSubstr("\x1b[9;18fMal.[5mory\r\n"));                // scores
  EXPECT_THAT(sent, HasSubstr("\x1b[10;18fEve.]0;owned.\r\n"));
  // ...and the whole visit sent the caller exactly what names without the codes would give:
  // every escape sequence in it is the door's own.
  EXPECT_EQ(sent, Visit(dotted));
  EXPECT_EQ(sent.find('\x07'), std::string::npos);
  EXPECT_EQ(sent.find("\x1b]"), std::string::npos);
}

}  // namespace
}  // namespace gametest
