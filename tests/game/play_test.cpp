// One game: the random sequence, bets, turning cards, the bonus card, settling and the round loop.
#include "game/play.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "doorlayer/console.h"
#include "game/board.h"
#include "game/game_fixture.h"
#include "game/random.h"
#include "game/state.h"

namespace gametest {
namespace {

using ::testing::AnyOf;

TEST(RandomTest, DrawsFollowTheSequenceSeededFromTheTimeOfDay) {
  game::Random random;
  // Each field of the time fills one byte of the seed, the hour highest: 12, 34, 56 and 78 are 0C,
  // 22, 38 and 4E in hexadecimal.
  random.Seed(platform::TimeOfDay{12, 34, 56, 78});
  // Worked out by hand from the seed 0x0C22384E.
  const int expected[] = {0, 1, 4, 1, 10, 5};
  // The limit changes from draw to draw, and each result lies between 0 and the limit less one.
  const int limits[] = {10, 4, 10, 4, 12, 10};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(random.Below(limits[i]), expected[i]) << i;

  random.SetSeed(0xFFFFFFFFu);  // the top of the range still gives a number below n
  for (int i = 0; i < 1000; ++i) {
    int n = random.Below(12);
    ASSERT_GE(n, 0);
    ASSERT_LT(n, 12);
  }
}

class PlayTest : public GameTest {
 protected:
  // Three digits as the caller turned them, face up.
  void CallerHolds(int a, int b, int c) {
    // Index 0 of these arrays is unused: digits 1 to 3 are hundreds, tens and ones. Digits, count
    // and slot flags are set together because they describe the same three cards.
    game.state.callerDigits = {0, static_cast<int16_t>(a), static_cast<int16_t>(b),
                               static_cast<int16_t>(c)};
    game.state.cardsTurned = 3;
    game.state.callerSlotTurned = {false, true, true, true};
  }
  // Card draws are seeded from the clock, which stands still unless a test moves it. A step of 30
  // ms is three hundredths of a second and so gives the next draw another seed.
  void MoveClock(int ms) { fake.clock.nowMs += ms; }
};

TEST_F(PlayTest, SettlingPaysTwiceTheBetOrTakesItAndStaysWithin16Bits) {
  struct Case {
    std::array<int16_t, 4> caller, computer;
    int16_t bet, balance, total;
    int16_t wantBalance, wantTotal;
  };
  // A win adds twice the bet to the balance and the caller's number to the total; a loss takes the
  // bet and the number away. With 905 against 904 and a bet of 10, 1000 becomes 1020 and the total
  // 905. In the last two cases the sums, such as 30000 + 60000 or -32000 - 999, pass the 16-bit
  // range and stop at its ends.
  const Case cases[] = {
      {{0, 9, 0, 5}, {0, 9, 0, 4}, 10, 1000, 0, 1020, 905},
      {{0, 1, 2, 0}, {0, 4, 5, 5}, 10, 1000, 0, 990, -120},
      {{0, 4, 5, 5}, {0, 4, 5, 5}, 10, 1000, 300, 990, -155},  // a tie goes to the computer
      {{0, 9, 0, 5}, {0, 0, 0, 0}, 30000, 30000, 32000, 32767, 32767},
      {{0, 9, 9, 9}, {0, 9, 9, 9}, 20000, -20000, -32000, -32768, -32768},
  };
  for (const Case& c : cases) {
    game::GameState& s = game.state;
    s.callerDigits = c.caller;
    s.computerDigits = c.computer;
    s.bet = c.bet;
    s.balance = c.balance;
    s.cumulativeTotal = c.total;
    s.roundNumber = 2;
    s.cardsTurned = 3;
    game::SettleRound(game);
    SCOPED_TRACE(c.wantTotal);
    EXPECT_EQ(s.balance, c.wantBalance);
    EXPECT_EQ(s.cumulativeTotal, c.wantTotal);
    EXPECT_EQ(s.roundNumber, 3);
    EXPECT_EQ(s.cardsTurned, 0);
  }
  // The banner is sent over and over, 36 times for a win and 33 for a loss. The sent bytes are not
  // cleared between cases, so the two wins and three losses add up.
  EXPECT_EQ(TimesSent(" You win!\r\n"), 2 * 36);
  EXPECT_EQ(TimesSent(" Computer Wins!\r\n"), 3 * 33);
  EXPECT_EQ(TextAt(33, 3, 15), std::string(15, ' ')) << "the banner is wiped afterwards";
}

TEST_F(PlayTest, DigitsStandInTheOrderOfTurningNotOfTheSlots) {
  // The fake clock's hundredths 0, 3 and 6 seed the draws 2, 3 and 4.
  game::DrawBoardValues(game);
  // Slot 3 is turned first on purpose: its value has to become the first digit, the hundreds, and
  // not the third.
  game::TurnCallerCard(game, 3);
  MoveClock(30);
  game::TurnCallerCard(game, 1);
  MoveClock(30);
  game::TurnCallerCard(game, 2);

  const game::GameState& s = game.state;
  EXPECT_EQ(s.cardsTurned, 3);
  EXPECT_THAT(s.callerDigits, ::testing::ElementsAre(0, 2, 3, 4));
  EXPECT_EQ(TextAt(35, 8, 3), "234");
  // The hundreds came from the card in slot 3, the tens from slot 1, the ones from slot 2.
  EXPECT_EQ(FaceValue(static_cast<char>(CellAt(56, 6).ch)), s.callerDigits[1]);
  EXPECT_EQ(FaceValue(static_cast<char>(CellAt(44, 6).ch)), s.callerDigits[2]);
  EXPECT_EQ(FaceValue(static_cast<char>(CellAt(50, 6).ch)), s.callerDigits[3]);
  // The label under each turned card is lit in bright white.
  for (int column : {46, 52, 58}) EXPECT_EQ(ForeAt(column, 9), 15) << column;
}

TEST_F(PlayTest, TurningASlotTwiceChangesNothing) {
  game::DrawBoardValues(game);
  game::TurnCallerCard(game, 1);
  // Screen and sent bytes are recorded after the first turn, so the second one must neither draw
  // nor send a thing.
  const auto screen = fake.pc.screen.CopyOut();
  const size_t sent = line.sent.size();
  // The clock moves on so that a second draw would not simply repeat the first one's seed.
  MoveClock(500);
  game::TurnCallerCard(game, 1);
  EXPECT_EQ(game.state.cardsTurned, 1);
  EXPECT_EQ(game.state.callerDigits[2], 0);
  EXPECT_EQ(fake.pc.screen.CopyOut(), screen);
  EXPECT_EQ(line.sent.size(), sent);
}

TEST_F(PlayTest, BonusCardDeclinedBoughtAndKeptOrUsedForOneDigit) {
  struct Case {
    std::string keys;
    int16_t wantBalance;
    int replaced;  // the digit the bonus value goes to, 0 for none
    int prompts;   // how often the replace prompt was shown
  };
  // The n costs nothing. Yx pays the 50 and then keeps all three digits. In the last case Enter is
  // no answer, so the prompt comes a second time before 2 gives the bonus value to the second
  // digit.
  const Case cases[] = {
      {"n", 100, 0, 0},
      {"Yx", 50, 0, 1},
      {"y\r2", 50, 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    line.sent.clear();
    game.state.balance = 100;
    game::DrawBoardValues(game);
    CallerHolds(9, 0, 5);
    // CallerHolds sets the state only, so the row of digits is written to the screen by hand for
    // the comparison below.
    door::CursorTo(door, 35, 8);
    door::PutText(door, "905");
    CallerTypes(c.keys);
    game::OfferBonusCard(game);

    const game::GameState& s = game.state;
    EXPECT_EQ(s.balance, c.wantBalance);
    // The prompt goes out with blanks where the choices belong and the digits are put in
    // afterwards, which is why the sent text differs from the screen text checked further down.
    EXPECT_EQ(TimesSent("Replace with which digit? ( ,  , or  "), c.prompts);
    std::array<int16_t, 4> want = {0, 9, 0, 5};
    std::string row = "905";
    // The bonus value is drawn at random, so the test reads it off the card's face on the screen.
    if (c.replaced != 0) {
      int bonus = FaceValue(static_cast<char>(CellAt(67, 6).ch));
      want[c.replaced] = static_cast<int16_t>(bonus);
      // The text counts from 0 and the digit array from 1.
      row[c.replaced - 1] = static_cast<char>('0' + bonus);
    }
    EXPECT_EQ(s.callerDigits, want);
    EXPECT_EQ(TextAt(35, 8, 3), row);
    if (c.prompts > 0) {
      EXPECT_EQ(ForeAt(67, 9), 15) << "the Bonus label lights up";
      EXPECT_EQ(TextAt(1, 20, 40), "Replace with which digit? (1, 2, or 3): ");
      for (int column : {28, 31, 37}) EXPECT_EQ(ForeAt(column, 20), 15) << column;
      EXPECT_EQ(ForeAt(27, 20), 9);
    }
  }
}

TEST_F(PlayTest, BalanceEqualToTheBonusCostGetsNoOffer) {
  game::GameState& s = game.state;
  // The bet is not taken before the round is settled, so the balance is still 50 when the offer
  // would come. The offer needs more than the card's cost, not just as much.
  s.balance = 50;
  s.settings.bonusCardCost = 50;
  s.settings.roundsPerGame = 1;
  s.champion.score = 32767;
  CallerTypes("10\r123");
  game::PlayGame(game);

  EXPECT_EQ(TimesSent("Use your "), 0);
  EXPECT_EQ(s.roundNumber, 2);
  EXPECT_EQ(TimesSent(" End Of Game!\r\n"), 34);
  // The cards decide the round, so both outcomes are allowed: 50 + 20 after a win or 50 - 10 after
  // a loss.
  EXPECT_TRUE(s.balance == 70 || s.balance == 40) << s.balance;
}

TEST_F(PlayTest, CallerWithoutPointsIsLetOutOfTheBetPrompts) {
  for (int16_t balance : {int16_t{0}, int16_t{-5}}) {
    SCOPED_TRACE(balance);
    line.sent.clear();
    game.state.balance = balance;
    // A recognizable old bet, which shows further down that ChangeBet left it alone.
    game.state.bet = 7;
    // No key is typed: a prompt that waited would end the test with the fake keyboard's code.
    EXPECT_EQ(fakes::HaltCodeOf([&] { game::PlayGame(game); }), std::nullopt);
    EXPECT_EQ(TextAt(1, 20, 31), "You have no points left to bet!");
    EXPECT_EQ(ForeAt(1, 20), 12);
    EXPECT_EQ(TimesSent("Enter Bet"), 0);
    EXPECT_EQ(TimesSent("End Of Game"), 0) << "no rounds are played";

    EXPECT_EQ(fakes::HaltCodeOf([&] { game::ChangeBet(game); }), std::nullopt);
    EXPECT_EQ(game.state.bet, 7) << "the old bet stays";
  }
}

TEST_F(PlayTest, BetPromptsRepeatUntilABetWithinTheBalance) {
  game.state.balance = 100;
  // 65546 would keep its low 16 bits as a bet of 10; it counts as no number instead.
  CallerTypes("-5\r200\r65546\r0\rabc\r5\r");
  ASSERT_TRUE(game::EnterBet(game));
  EXPECT_EQ(game.state.bet, 5);
  EXPECT_EQ(TimesSent("You only have \x1b[1;37m100\x1b[1;31m points!\r\n"), 1);
  EXPECT_EQ(TimesSent("You have to Bet SOMETHING!"), 3);
  // Six lines were typed and six prompts counted, so each rejected line brings exactly one more
  // prompt.
  EXPECT_EQ(TimesSent("Enter Bet: "), 6);

  CallerTypes("200\r0\r7\r");
  game::ChangeBet(game);
  EXPECT_EQ(game.state.bet, 7);
  // ChangeBet words its message and prompt differently from EnterBet, so these counts are not
  // mixed up with those above although the sent bytes were not cleared.
  EXPECT_EQ(TimesSent("You only have \x1b[1;37m100\x1b[1;31m points to bet!\r\n"), 1);
  EXPECT_EQ(TimesSent("New Bet Amount?: "), 3);
}

TEST_F(PlayTest, RoundCountOfZeroOrLessEndsAfterTheFirstKey) {
  for (int16_t rounds : {int16_t{0}, int16_t{-1}}) {
    SCOPED_TRACE(rounds);
    line.sent.clear();
    game.state.settings.roundsPerGame = rounds;
    game.state.roundNumber = 1;
    // The x turns no card, yet it ends the game: the number of rounds is checked only after a key
    // has been handled, so one prompt is always shown.
    CallerTypes("10\rx");
    EXPECT_EQ(fakes::HaltCodeOf([&] { game::PlayGame(game); }), std::nullopt);
    EXPECT_EQ(TimesSent("Card [ ], [ ], [ ], [ ]hange Bet, ["), 1);
    EXPECT_EQ(TimesSent(" End Of Game!\r\n"), 34);
    EXPECT_TRUE(line.incoming.empty());
  }
}

TEST_F(PlayTest, WholeGameWithABetChangedBeforeTheFirstCard) {
  game::GameState& s = game.state;
  s.settings.roundsPerGame = 2;
  s.settings.bonusCardCost = 32767;  // never affordable
  s.champion.score = 32767;
  // Bet 10, changed to 20 before any card, then three cards for each of the two rounds, the second
  // time in reverse order.
  CallerTypes("10\rC20\r123321");
  game::PlayGame(game);

  EXPECT_EQ(s.bet, 20);
  EXPECT_EQ(s.roundNumber, 3);
  int wins = TimesSent(" You win!\r\n") / 36;
  int losses = TimesSent(" Computer Wins!\r\n") / 33;
  EXPECT_EQ(wins + losses, 2);
  // The changed bet holds for both rounds. One win and one loss, for example, give 1000 + 40 - 20
  // = 1020.
  EXPECT_EQ(s.balance, 1000 + 40 * wins - 20 * losses);
  // The new bet was shown at once: the board's values were drawn with it before any card.
  size_t changed = line.sent.find("New Bet Amount?: ");
  ASSERT_NE(changed, std::string::npos);
  EXPECT_NE(line.sent.find("\x1b[15;28f20\r\n", changed), std::string::npos);
  EXPECT_TRUE(line.incoming.empty());
}

TEST_F(PlayTest, RedrawInTheMiddleOfARoundKeepsTheTurnedCard) {
  game::GameState& s = game.state;
  s.settings.roundsPerGame = 1;
  s.settings.bonusCardCost = 32767;
  s.champion.score = 32767;
  // R comes between the first card and the other two. Had the redraw dropped the turned card, 2
  // and 3 would not complete the round and the game would run out of keys.
  CallerTypes("10\r1R23");
  game::PlayGame(game);
  EXPECT_EQ(TimesSent("Moonflip! v3.0+\r\n"), 1) << "R draws the board again";
  EXPECT_EQ(s.roundNumber, 2) << "the card turned before R still counted";
}

}  // namespace
}  // namespace gametest
