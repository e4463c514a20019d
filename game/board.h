// The board screen: the background file with the title, the values drawn over it at fixed cells,
// turned cards, the sliding banner messages, the prompt row and the any-key pause.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "game/state.h"

namespace game {

// Clears the screen and shows the board file with the title on its top row.
void DrawBoard(Game& game);
// Turns every card face down for a new round and draws the round's numbers and the settings.
void DrawBoardValues(Game& game);
// A card face up: value 0 is K, 1 is A, else the digit; suit 0 to 3 is heart, diamond, club,
// spade.
void DrawCardFace(Game& game, int16_t leftColumn, int value, int suit);
// Slides the message along row 3 from column 1 to finalColumn.
void SlideBanner(Game& game, const std::string& message, int finalColumn, int colour);
// Blanks the prompt row (row 20).
void ClearPromptLine(Game& game);
// A key of a bracket prompt and the column of its bracket on the prompt row.
struct PromptKey {
  int column;
  char key;
};
// A prompt of keys in brackets, written at the cursor: the frame line in colour, each key into
// its bracket on row 20 in white, then the frame's tail behind the last key in colour again. With
// lineAfterKey every key but the last is written as a line of its own.
void BracketPrompt(Game& game, uint8_t colour, std::string_view frame,
                   std::initializer_list<PromptKey> keys, std::string_view tail, bool lineAfterKey);
// A piece of text in a colour of its own.
struct ColouredText {
  int colour;
  std::string text;
};
// Writes the pieces at the cursor, each after its colour.
void PutColoured(Game& game, std::initializer_list<ColouredText> pieces);
// A number in one of the board's boxes: the box's width blanked at (column, row) in the colours
// in force, then the number in light cyan from the box's start, then the black background again.
void WriteBoardNumber(Game& game, int column, int row, int width, int32_t number);
// "Press [ANY KEY] to Continue:" and a key.
void WaitAnyKey(Game& game);

}  // namespace game
