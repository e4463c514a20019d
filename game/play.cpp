// One game against the computer: the bet, the rounds of three cards each with the bonus card,
// the computer's turn and the settling of every round.
#include "game/play.h"

#include <array>
#include <cstdint>
#include <limits>
#include <string>

#include "doorlayer/console.h"
#include "doorlayer/door.h"
#include "doorlayer/doorlog.h"
#include "doorlayer/numbers.h"
#include "game/board.h"
#include "game/results.h"
#include "game/standings.h"

namespace game {
namespace {

constexpr std::array<int, 4> kCallerSlotColumns = {0, 44, 50, 56};
constexpr std::array<int, 4> kCallerLabelColumns = {0, 46, 52, 58};
constexpr std::array<int, 4> kComputerSlotColumns = {0, 10, 16, 22};
constexpr int kBonusColumn = 67;

// A typed bet, echoed as it is typed. The line follows the door's number rule, but a number
// outside the 16-bit range counts as no number at all: keeping only its low bits could turn
// a typed 65546 into a bet of 10.
int16_t ReadBet(door::Door& d) {
  int32_t n = door::TextToNumber(door::GetLine(d));
  if (n < std::numeric_limits<int16_t>::min() || n > std::numeric_limits<int16_t>::max()) return 0;
  return static_cast<int16_t>(n);
}

bool BetFits(const GameState& s, int16_t bet) {
  return bet >= 1 && bet <= s.balance;
}

// The way out of a bet prompt for a caller with nothing left to bet.
void NoPointsLeft(Game& game) {
  door::Door& d = game.door;
  ClearPromptLine(game);
  door::CursorTo(d, 1, 20);
  door::SetForeColor(d, 12);
  door::PutLine(d, "You have no points left to bet!");
  door::Pause(d, 1500);
}

// Says why a typed bet does not fit, as both bet prompts do: more than the balance (each prompt
// words the end of that line its own way) or nothing. A negative bet gets no message: the prompt
// simply comes again. Change Bet also clears the prompt row after the message, and puts the
// cursor back at its start after "SOMETHING!".
void RefuseBet(Game& game, int16_t bet, const char* overTail, bool clearAfter) {
  door::Door& d = game.door;
  const GameState& s = game.state;
  if (bet > s.balance) {
    door::SetForeColor(d, 12);
    ClearPromptLine(game);
    door::CursorTo(d, 1, 20);
    door::PutText(d, "You only have ");
    door::SetForeColor(d, 15);
    door::PutText(d, std::to_string(s.balance));
    door::SetForeColor(d, 12);
    door::PutLine(d, overTail);
    door::Pause(d, 1500);
    if (clearAfter) ClearPromptLine(game);
  }
  if (bet == 0) {
    door::SetForeColor(d, 12);
    ClearPromptLine(game);
    door::CursorTo(d, 1, 20);
    door::PutLine(d, "You have to Bet SOMETHING!");
    door::Pause(d, 1000);
    if (clearAfter) {
      ClearPromptLine(game);
      door::CursorTo(d, 1, 20);
    }
  }
}

int NumberOf(const std::array<int16_t, 4>& digits) {
  return 100 * digits[1] + 10 * digits[2] + digits[3];
}

// A card dealt face up in the slot at slotColumn, its value then its suit drawn from the game's
// random numbers, and the value written as a digit at (digitColumn, digitRow).
int16_t DealCard(Game& game, int slotColumn, int digitColumn, int digitRow) {
  int value = game.random.Below(10);
  int suit = game.random.Below(4);
  DrawCardFace(game, static_cast<int16_t>(slotColumn), value, suit);
  door::CursorTo(game.door, digitColumn, digitRow);
  door::PutLine(game.door, std::to_string(value));
  return static_cast<int16_t>(value);
}

void TurnComputerCard(Game& game, int slot) {
  door::Door& d = game.door;
  GameState& s = game.state;
  if (s.computerSlotTurned[slot]) return;
  int k = ++s.computerCardsTurned;
  s.computerDigits[k] = DealCard(game, kComputerSlotColumns[slot], 32 + k, 6);
  s.computerSlotTurned[slot] = true;
  door::Pause(d, 1000);
}

void ShowRoundPrompt(Game& game) {
  door::Door& d = game.door;
  ClearPromptLine(game);
  door::CursorTo(d, 1, 20);
  door::SetBackColor(d, 0);
  // Each card key and C end their line, as the caller's terminal has always been sent them.
  BracketPrompt(game, 9, "Card [ ], [ ], [ ], [ ]hange Bet, [",
                {{7, '1'}, {12, '2'}, {17, '3'}, {22, 'C'}, {36, 'R'}}, "]eDraw: ", true);
}

}  // namespace

bool EnterBet(Game& game) {
  door::Door& d = game.door;
  GameState& s = game.state;
  if (s.balance < 1) {
    NoPointsLeft(game);
    return false;
  }
  // The bet in force changes only once a typed one fits: a caller who leaves meanwhile has the
  // old one in force (see results.h).
  int16_t bet;
  do {
    ClearPromptLine(game);
    door::CursorTo(d, 1, 20);
    door::SetForeColor(d, 15);
    door::PutText(d, "Enter Bet: ");
    door::SetForeColor(d, 9);
    bet = ReadBet(d);
    RefuseBet(game, bet, " points!", false);
  } while (!BetFits(s, bet));
  s.bet = bet;
  return true;
}

void ChangeBet(Game& game) {
  door::Door& d = game.door;
  GameState& s = game.state;
  if (s.balance < 1) {
    NoPointsLeft(game);
    ClearPromptLine(game);
    return;
  }
  int16_t bet;
  do {
    // Meant: here the colour comes before the clear and the digits keep it, unlike "Enter Bet: ".
    door::SetForeColor(d, 11);
    ClearPromptLine(game);
    door::CursorTo(d, 1, 20);
    door::PutText(d, "New Bet Amount?: ");
    bet = ReadBet(d);
    RefuseBet(game, bet, " points to bet!", true);
  } while (!BetFits(s, bet));
  s.bet = bet;
}

void TurnCallerCard(Game& game, int slot) {
  door::Door& d = game.door;
  GameState& s = game.state;
  if (slot < 1 || slot > 3 || s.callerSlotTurned[slot]) return;
  int k = ++s.cardsTurned;

  door::SetForeColor(d, 15);
  door::CursorTo(d, kCallerLabelColumns[slot], 9);
  door::PutText(d, " ");
  door::CursorTo(d, kCallerLabelColumns[slot], 9);
  door::PutText(d, std::to_string(slot));

  game.random.Seed(d.pc.clock.GetTime());
  // The digits stand in the order of turning: the first card turned is the hundreds.
  s.callerDigits[k] = DealCard(game, kCallerSlotColumns[slot], 34 + k, 8);
  s.callerSlotTurned[slot] = true;
}

void ComputerTurn(Game& game) {
  GameState& s = game.state;
  door::Pause(game.door, 1000);
  // The computer's cards continue the caller's sequence, without seeding afresh. A slot that
  // is face up already is drawn again and skipped, so the order of turning is random.
  while (!(s.computerSlotTurned[1] && s.computerSlotTurned[2] && s.computerSlotTurned[3])) {
    switch (game.random.Below(12)) {
      case 0:
      case 5:
      case 6:
      case 11:
        TurnComputerCard(game, 1);
        break;
      case 1:
      case 4:
      case 7:
      case 10:
        TurnComputerCard(game, 2);
        break;
      default:
        TurnComputerCard(game, 3);
        break;
    }
  }
}

void OfferBonusCard(Game& game) {
  door::Door& d = game.door;
  GameState& s = game.state;
  ClearPromptLine(game);
  door::CursorTo(d, 1, 20);
  PutColoured(game, {{15, "Use your "}, {9, "Bonus Card "}, {15, "? (and lose "}});
  door::PutText(d, std::to_string(s.settings.bonusCardCost));
  door::PutText(d, " Points) (y/N):  ");
  char answer = UpperKey(door::GetKey(d));
  if (answer != 'Y') return;

  s.balance = SaturatingAdd(s.balance, -static_cast<int32_t>(s.settings.bonusCardCost));
  door::SetForeColor(d, 15);
  door::CursorTo(d, kBonusColumn, 9);
  door::PutLine(d, "Bonus");
  game.random.Seed(d.pc.clock.GetTime());
  int suit = game.random.Below(4);  // the suit first, then the value
  int value = game.random.Below(10);
  DrawCardFace(game, kBonusColumn, value, suit);
  door::CursorTo(d, 1, 20);

  uint8_t key;
  int replaced = 0;
  do {
    ClearPromptLine(game);
    door::SetForeColor(d, 9);
    door::CursorTo(d, 1, 20);
    door::PutText(d, "Replace with which digit? ( ,  , or  ");
    door::SetForeColor(d, 15);
    door::CursorTo(d, 28, 20);
    door::PutText(d, "1");
    door::CursorTo(d, 31, 20);
    door::PutText(d, "2");
    door::CursorTo(d, 37, 20);
    door::PutText(d, "3");
    door::SetForeColor(d, 9);
    door::PutText(d, "): ");
    key = door::GetKey(d);
    if (key >= '1' && key <= '3') {
      replaced = key - '0';
      s.callerDigits[replaced] = static_cast<int16_t>(value);
    }
  } while (key == door::kEnter);
  // The digit number is the position in the caller's number, not the card slot.
  if (replaced != 0) {
    door::CursorTo(d, 34 + replaced, 8);
    door::SetForeColor(d, 15);
    door::PutLine(d, std::to_string(value));
  }
}

void SettleRound(Game& game) {
  door::Door& d = game.door;
  GameState& s = game.state;
  int caller = NumberOf(s.callerDigits);
  int computer = NumberOf(s.computerDigits);
  // A tie goes to the computer.
  if (caller > computer) {
    SlideBanner(game, " You win!", 36, 14);
    s.balance = SaturatingAdd(s.balance, 2 * static_cast<int32_t>(s.bet));
    door::Pause(d, 2000);
    door::CursorTo(d, 36, 3);
    door::PutLine(d, std::string(14, ' '));
    door::CursorTo(d, 1, 20);
    s.cumulativeTotal = SaturatingAdd(s.cumulativeTotal, caller);
  } else {
    SlideBanner(game, " Computer Wins!", 33, 15);
    door::CursorTo(d, 1, 20);
    s.balance = SaturatingAdd(s.balance, -static_cast<int32_t>(s.bet));
    door::Pause(d, 2000);
    door::CursorTo(d, 33, 3);
    door::PutLine(d, std::string(15, ' '));
    s.cumulativeTotal = SaturatingAdd(s.cumulativeTotal, -caller);
  }
  s.roundNumber = SaturatingAdd(s.roundNumber, 1);
  s.cardsTurned = 0;
  door::SetBackColor(d, 0);
}

void PlayGame(Game& game) {
  door::Door& d = game.door;
  GameState& s = game.state;
  game.stage = Stage::kBetting;
  if (!EnterBet(game)) {
    door::LogEvent(d, GameResult(s, false));
    game.stage = Stage::kMenu;
    return;
  }
  game.stage = Stage::kRounds;

  door::SetBackColor(d, 1);
  WriteBoardNumber(game, 28, 15, 5, s.bet);

  // The loop ends once the round number has passed the rounds per game; a count of 0 or less
  // thus ends the game after the first key of the round prompt. The round number stops at the
  // top of its range, so the last round of the largest count is told apart by itself.
  bool lastRoundSettled = false;
  do {
    ShowRoundPrompt(game);
    switch (UpperKey(door::GetKey(d))) {
      case '1':
        TurnCallerCard(game, 1);
        break;
      case '2':
        TurnCallerCard(game, 2);
        break;
      case '3':
        TurnCallerCard(game, 3);
        break;
      case 'C':
        ChangeBet(game);
        break;
      case 'R':
        DrawBoard(game);
        break;  // turned cards and values return with the next round
      default:
        break;
    }
    if (s.cardsTurned == 3) {
      if (s.balance > s.settings.bonusCardCost) OfferBonusCard(game);
      ComputerTurn(game);
      lastRoundSettled = s.roundNumber >= s.settings.roundsPerGame;
      SettleRound(game);
    }
    if (s.cardsTurned == 0) DrawBoardValues(game);
  } while (s.roundNumber <= s.settings.roundsPerGame && !lastRoundSettled);

  game.stage = Stage::kGameOver;
  SlideBanner(game, " End Of Game!", 34, 15);
  door::Pause(d, 2000);
  const int16_t scoreToBeat = s.champion.score;
  CheckChampion(game);
  door::LogEvent(d, GameResult(s, s.cumulativeTotal > scoreToBeat));
  game.stage = Stage::kMenu;
}

}  // namespace game
