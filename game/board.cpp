// The board screen: the background file with the title, the values drawn over it at fixed
// cells, turned cards, the sliding banner messages, the prompt row and the any-key pause.
#include "game/board.h"

#include <array>
#include <string>

#include "doorlayer/console.h"
#include "doorlayer/door.h"
#include "doorlayer/showfile.h"

namespace game {
namespace {

constexpr char kShade = '\xB2';      // medium shade: a card's back
constexpr char kFullBlock = '\xDB';  // full block: a turned card's white face

constexpr std::array<int, 3> kComputerSlotColumns = {10, 16, 22};
constexpr std::array<int, 3> kCallerSlotColumns = {44, 50, 56};
constexpr std::array<int, 3> kCallerLabelColumns = {46, 52, 58};
constexpr int kBonusColumn = 67;

// A card's suit: its character and colour.
struct Suit {
  char ch;
  int colour;
};
constexpr std::array<Suit, 4> kSuits = {{
    {'\x03', 4},  // heart, red
    {'\x04', 4},  // diamond, red
    {'\x05', 0},  // club, black
    {'\x06', 0},  // spade, black
}};

// A card's value as shown on its face: K for 0, A for 1, otherwise the digit.
std::string FaceText(int value) {
  if (value == 0) return "K";
  if (value == 1) return "A";
  return std::string(1, static_cast<char>('0' + value));
}

void DrawCardBack(door::Door& d, int leftColumn) {
  for (int row = 6; row <= 8; ++row) {
    door::CursorTo(d, leftColumn, row);
    door::PutText(d, std::string(5, kShade));
  }
}

}  // namespace

void DrawBoard(Game& game) {
  door::Door& d = game.door;
  door::ClearDisplay(d);
  door::ShowFile(d, d.info.graphicsLevel >= 3 ? "MFBOARD.ANS" : "MFBOARD.ASC");
  door::SetForeColor(d, 15);
  door::SetBackColor(d, 1);
  door::CursorTo(d, 1, 1);
  door::PutLine(d, d.info.doorTitle);
  door::SetBackColor(d, 0);
}

void DrawBoardValues(Game& game) {
  door::Door& d = game.door;
  GameState& s = game.state;

  // A new round's card state; the digits are overwritten as cards are turned.
  s.callerSlotTurned = {};
  s.computerSlotTurned = {};
  s.cardsTurned = 0;
  s.computerCardsTurned = 0;

  door::SetForeColor(d, 9);
  for (int column : kComputerSlotColumns) DrawCardBack(d, column);
  for (int column : kCallerSlotColumns) DrawCardBack(d, column);
  door::CursorTo(d, 33, 6);
  door::PutLine(d, "   ");
  door::CursorTo(d, 35, 8);
  door::PutLine(d, "   ");
  // The bonus slot's back is drawn one cell at a time, column by column.
  for (int column = kBonusColumn; column < kBonusColumn + 5; ++column) {
    for (int row = 6; row <= 8; ++row) {
      door::CursorTo(d, column, row);
      door::PutText(d, std::string(1, kShade));
    }
  }

  for (int slot = 0; slot < 3; ++slot) {
    door::SetForeColor(d, 8);
    door::CursorTo(d, kCallerLabelColumns[slot], 9);
    door::PutText(d, std::to_string(slot + 1));
  }
  door::SetForeColor(d, 8);
  door::CursorTo(d, kBonusColumn, 9);
  door::PutText(d, "Bonus");

  door::SetForeColor(d, 11);
  door::SetBackColor(d, 1);
  door::CursorTo(d, 28, 14);
  door::PutLine(d, std::string(6, ' '));
  door::CursorTo(d, 28, 14);
  door::PutLine(d, std::to_string(s.roundNumber));
  door::CursorTo(d, 28, 16);
  door::PutLine(d, std::string(8, ' '));
  door::CursorTo(d, 28, 16);
  door::PutText(d, std::to_string(s.balance));
  door::CursorTo(d, 28, 15);
  door::PutLine(d, std::string(6, ' '));
  door::CursorTo(d, 28, 15);
  door::PutLine(d, std::to_string(s.bet));

  // The settings column is written over as it stands, without blanking.
  door::CursorTo(d, 70, 14);
  door::PutLine(d, std::to_string(s.settings.roundsPerGame));
  door::CursorTo(d, 70, 15);
  door::PutLine(d, std::to_string(s.settings.bonusCardCost));
  door::CursorTo(d, 70, 17);
  door::PutLine(d, std::to_string(s.settings.gamesPerDay));
  door::CursorTo(d, 70, 16);
  door::PutLine(d, std::to_string(s.gamesToday));

  door::CursorTo(d, 28, 12);
  PutColoured(game, {{15, door::ShownName(s.champion.name)},
                     {11, " with a "},
                     {15, std::to_string(s.champion.score)},
                     {11, " Cumulative Total"}});

  WriteBoardNumber(game, 28, 17, 8, s.cumulativeTotal);
}

void DrawCardFace(Game& game, int16_t leftColumn, int value, int suit) {
  door::Door& d = game.door;
  const Suit& look = kSuits[static_cast<size_t>(suit) & 3];
  const std::string face = FaceText(value);
  const std::string suitChar(1, look.ch);

  door::SetForeColor(d, 7);
  for (int row = 6; row <= 8; ++row) {
    door::CursorTo(d, leftColumn, row);
    door::PutText(d, std::string(5, kFullBlock));
  }
  door::SetForeColor(d, look.colour);
  door::SetBackColor(d, 7);
  door::CursorTo(d, leftColumn, 6);
  door::PutText(d, face + suitChar);
  door::CursorTo(d, leftColumn + 2, 7);
  door::PutText(d, suitChar);
  door::CursorTo(d, leftColumn + 3, 8);
  door::PutLine(d, suitChar + face);
  door::SetForeColor(d, 15);
  door::SetBackColor(d, 0);
}

void SlideBanner(Game& game, const std::string& message, int finalColumn, int colour) {
  door::Door& d = game.door;
  door::SetForeColor(d, colour);
  door::SetBackColor(d, 1);
  // Each message starts with a space, so every step wipes the first cell of the one before.
  for (int x = 1; x <= finalColumn; ++x) {
    door::CursorTo(d, x, 3);
    door::PutLine(d, message);
  }
}

void PutColoured(Game& game, std::initializer_list<ColouredText> pieces) {
  for (const ColouredText& piece : pieces) {
    door::SetForeColor(game.door, piece.colour);
    door::PutText(game.door, piece.text);
  }
}

void WriteBoardNumber(Game& game, int column, int row, int width, int32_t number) {
  door::Door& d = game.door;
  door::CursorTo(d, column, row);
  door::PutText(d, std::string(static_cast<size_t>(width), ' '));
  door::CursorTo(d, column, row);
  door::SetForeColor(d, 11);
  door::PutText(d, std::to_string(number));
  door::SetBackColor(d, 0);
}

void ClearPromptLine(Game& game) {
  door::CursorTo(game.door, 1, 20);
  door::PutLine(game.door, std::string(68, ' '));
}

void BracketPrompt(Game& game, uint8_t colour, std::string_view frame,
                   std::initializer_list<PromptKey> keys, std::string_view tail, bool lineAfterKey) {
  door::Door& d = game.door;
  door::SetForeColor(d, colour);
  door::PutLine(d, frame);
  door::SetForeColor(d, 15);
  size_t left = keys.size();
  for (const PromptKey& k : keys) {
    door::CursorTo(d, k.column, 20);
    const std::string key(1, k.key);
    if (lineAfterKey && --left > 0) {
      door::PutLine(d, key);
    } else {
      door::PutText(d, key);
    }
  }
  door::SetForeColor(d, colour);
  door::PutText(d, tail);
}

void WaitAnyKey(Game& game) {
  door::Door& d = game.door;
  door::PutLine(d, "");
  PutColoured(game, {{15, "Press ["}, {9, "ANY KEY"}, {15, "] to Continue:"}});
  door::GetKey(d);
}

}  // namespace game
