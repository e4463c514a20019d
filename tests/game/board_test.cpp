// The board screen: fields at their cells and colours, card backs and faces, the banner.
#include "game/board.h"

#include <gtest/gtest.h>

#include <string>

#include "doorlayer/console.h"
#include "game/game_fixture.h"
#include "game/state.h"

namespace gametest {
namespace {

using game::DrawBoardValues;

// The first code fills the card backs, the second the plain part of a turned card.
constexpr uint8_t kShade = 0xB2, kFullBlock = 0xDB;

class BoardTest : public GameTest {};

// Each field is drawn twice, the second time with a shorter value, so that leftovers of the first
// draw would show: 12 becomes 3, and -1999 becomes 42.
TEST_F(BoardTest, ValueFieldsAreBlankedBeforeEachDrawButTheSettingsColumnIsNot) {
  game.state.balance = 1234;
  game.state.bet = 1500;
  game.state.roundNumber = 12;
  game.state.cumulativeTotal = -1999;
  game.state.settings.roundsPerGame = 10;
  DrawBoardValues(game);
  game.state.balance = 56;
  game.state.bet = 7;
  game.state.roundNumber = 3;
  game.state.cumulativeTotal = 42;
  game.state.settings.roundsPerGame = 5;
  DrawBoardValues(game);

  EXPECT_EQ(TextAt(28, 14, 6), "3     ");
  EXPECT_EQ(TextAt(28, 15, 6), "7     ");
  EXPECT_EQ(TextAt(28, 16, 8), "56      ");
  EXPECT_EQ(TextAt(28, 17, 8), "42      ");
  // The whole field is checked, not just the two digits of 56: the blanks behind them must carry
  // the field's colours too.
  for (int column = 28; column < 36; ++column) {
    EXPECT_EQ(ForeAt(column, 16), 11) << column;
    EXPECT_EQ(BackAt(column, 16), 1) << column;
  }
  // Written over as they stand: the old second digit of 10 is still there.
  EXPECT_EQ(TextAt(70, 14, 2), "50");
  EXPECT_EQ(TextAt(70, 15, 2), "50");
  EXPECT_EQ(TextAt(70, 16, 1), "0");
  // This is the 3 games a day of the fixture's settings, the same in both draws.
  EXPECT_EQ(TextAt(70, 17, 1), "3");
  EXPECT_EQ(ForeAt(70, 14), 11);
  EXPECT_EQ(BackAt(70, 14), 1);
}

TEST_F(BoardTest, ValuesStartANewRoundWithAllCardsFaceDown) {
  game::GameState& s = game.state;
  // Slots count from 1, so element 0 is a filler. The turned flags agree with the counts set
  // below: three for the caller, two for the computer.
  s.callerSlotTurned = {false, true, true, true};
  s.computerSlotTurned = {false, true, false, true};
  s.cardsTurned = 3;
  s.computerCardsTurned = 2;
  s.callerDigits = {0, 9, 0, 5};
  s.cumulativeTotal = -120;
  // Stale characters between the caller's and the computer's cards, which the draw has to clear.
  for (int column = 33; column < 38; ++column) {
    fake.pc.screen.Set(column, 6, {'9', 0x0F});
    fake.pc.screen.Set(column, 8, {'9', 0x0F});
  }
  DrawBoardValues(game);

  EXPECT_EQ(s.cardsTurned, 0);
  EXPECT_EQ(s.computerCardsTurned, 0);
  for (int slot = 1; slot <= 3; ++slot) {
    EXPECT_FALSE(s.callerSlotTurned[slot]);
    EXPECT_FALSE(s.computerSlotTurned[slot]);
  }
  EXPECT_EQ(s.callerDigits[1], 9) << "digits stay until cards are turned";

  // Left columns of the seven cards, each 5 columns by 3 rows. The slot numbers checked below
  // stand under the middle of a card (44 + 2 = 46), and "Bonus" fills the width of the last one,
  // columns 67 to 71.
  for (int left : {10, 16, 22, 44, 50, 56, 67}) {
    for (int row = 6; row <= 8; ++row) {
      for (int column = left; column < left + 5; ++column) {
        EXPECT_EQ(CellAt(column, row).ch, kShade) << column << "," << row;
        EXPECT_EQ(ForeAt(column, row), 9) << column << "," << row;
      }
    }
  }
  EXPECT_EQ(TextAt(33, 6, 3), "   ");
  EXPECT_EQ(TextAt(35, 8, 3), "   ");
  EXPECT_EQ(TextAt(46, 9, 1), "1");
  EXPECT_EQ(TextAt(52, 9, 1), "2");
  EXPECT_EQ(TextAt(58, 9, 1), "3");
  EXPECT_EQ(TextAt(67, 9, 5), "Bonus");
  for (int column : {46, 52, 58, 67, 71}) EXPECT_EQ(ForeAt(column, 9), 8) << column;

  // Name and score come from the fixture's champion. The 12 letters of the name take columns 28 to
  // 39, " with a " 40 to 47, the score 48 to 51, which gives the columns probed for colour below.
  const std::string champion = "Moonflip Man with a 2000 Cumulative Total";
  EXPECT_EQ(TextAt(28, 12, static_cast<int>(champion.size())), champion);
  EXPECT_EQ(ForeAt(28, 12), 15);  // the name
  EXPECT_EQ(ForeAt(41, 12), 11);  // " with a "
  EXPECT_EQ(ForeAt(48, 12), 15);  // the score
  EXPECT_EQ(ForeAt(53, 12), 11);  // " Cumulative Total"
  EXPECT_EQ(BackAt(53, 12), 1);
  EXPECT_EQ(TextAt(28, 17, 8), "-120    ");
}

TEST_F(BoardTest, CardFaceShowsValueAndSuitOnAWhiteCard) {
  struct Case {
    int value, suit;
    char face;
    uint8_t suitChar;
    int colour;
  };
  // Value 0 is the king and 1 the ace; other values show their digit. The suit character is the
  // suit plus 3, and suits 0 and 1 share one colour, 2 and 3 the other.
  const Case cases[] = {
      {0, 0, 'K', 3, 4},
      {1, 1, 'A', 4, 4},
      {7, 2, '7', 5, 0},
      {9, 3, '9', 6, 0},
  };
  for (const Case& c : cases) {
    // Every card is drawn over the one before at column 44, so a cell that is not repainted would
    // still show the previous card.
    game::DrawCardFace(game, 44, c.value, c.suit);
    SCOPED_TRACE(c.value);
    EXPECT_EQ(CellAt(44, 6).ch, c.face);
    EXPECT_EQ(CellAt(48, 8).ch, c.face);
    // The suit runs down the diagonal between the two corner values.
    for (auto [column, row] : {std::pair{45, 6}, {46, 7}, {47, 8}}) {
      EXPECT_EQ(CellAt(column, row).ch, c.suitChar);
      EXPECT_EQ(ForeAt(column, row), c.colour);
      EXPECT_EQ(BackAt(column, row), 7);
    }
    EXPECT_EQ(ForeAt(44, 6), c.colour);
    // The rest of the card is the white face.
    for (auto [column, row] : {std::pair{46, 6}, {48, 6}, {44, 7}, {48, 7}, {44, 8}, {46, 8}}) {
      // A full block shows only its foreground, so the white is colour 7 in front here, while the
      // suit cells above have it as their background.
      EXPECT_EQ(CellAt(column, row).ch, kFullBlock);
      EXPECT_EQ(ForeAt(column, row), 7);
    }
  }
}

TEST_F(BoardTest, BannerSlidesToItsFinalColumn) {
  game::SlideBanner(game, " You win!", 36, 14);
  // The text's own leading blank ends at column 36, so the words start at 37: 36 blanks and 8
  // characters make the 44 cells read.
  EXPECT_EQ(TextAt(1, 3, 44), std::string(36, ' ') + "You win!");
  EXPECT_EQ(ForeAt(37, 3), 14);
  for (int column = 1; column <= 44; ++column) EXPECT_EQ(BackAt(column, 3), 1) << column;
  // One sending for each column from 1 to 36.
  EXPECT_EQ(TimesSent(" You win!\r\n"), 36);
}

TEST_F(BoardTest, BoardFileFollowsTheGraphicsLevelAndTheTitleIsDrawnEvenWithoutIt) {
  struct Case {
    int graphicsLevel;
    bool filesPresent;
    std::string row2;
  };
  const Case cases[] = {
      {2, true, "plain board"},
      {3, true, "colour board"},
      {3, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.graphicsLevel);
    // Both files go first, so that the case without files does not find those of the case before.
    std::filesystem::remove("MFBOARD.ASC");
    std::filesystem::remove("MFBOARD.ANS");
    if (c.filesPresent) {
      // The leading line break puts the text on row 2, below the title that is checked on row 1.
      Put("MFBOARD.ASC", "\r\nplain board");
      Put("MFBOARD.ANS", "\r\ncolour board");
    }
    door.info.graphicsLevel = static_cast<uint8_t>(c.graphicsLevel);
    game::DrawBoard(game);
    EXPECT_EQ(TextAt(1, 1, 15), "Moonflip! v3.0+");
    EXPECT_EQ(ForeAt(1, 1), 15);
    EXPECT_EQ(BackAt(1, 1), 1);
    if (!c.row2.empty()) {
      EXPECT_EQ(TextAt(1, 2, static_cast<int>(c.row2.size())), c.row2);
    }
  }
  // The sent text adds up over all cases, but neither file's contents hold this name, so it can
  // only come from a message about the file.
  EXPECT_NE(line.sent.find("MFBOARD.ANS"), std::string::npos) << "the missing file is reported";
}

TEST_F(BoardTest, WaitAnyKeyTakesExactlyOneKey) {
  CallerTypes("xy");
  game::WaitAnyKey(game);
  EXPECT_NE(line.sent.find("Press [\x1b[1;34mANY KEY\x1b[1;37m] to Continue:"), std::string::npos);
  // An assertion that stops the test, since front() on an empty queue is undefined.
  ASSERT_EQ(line.incoming.size(), 1u);
  EXPECT_EQ(line.incoming.front(), 'y');
}

}  // namespace
}  // namespace gametest
