// A node's frames read back into a text screen.
#include "platform/terminal/framescreen.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <utility>
#include <vector>

#include "platform/screen/cp437.h"

namespace platform {

namespace {

// The numbers of a sequence's parameters; an empty one is 0.
std::vector<int> Numbers(std::string_view params) {
  // The list has at least one number, so Control can read n[0] unchecked: "" gives {0} and "5;;3"
  // gives {5, 0, 3}.
  std::vector<int> out;
  size_t at = 0;
  for (;;) {
    size_t end = params.find(';', at);
    std::string_view one = params.substr(at, end == std::string_view::npos ? end : end - at);
    int n = 0;
    // Without digits, or with a number too large for int, from_chars leaves n at 0.
    std::from_chars(one.data(), one.data() + one.size(), n);
    out.push_back(n);
    if (end == std::string_view::npos) return out;
    at = end + 1;
  }
}

}  // namespace

// The state of a sequence or character lives in members, so either may be split between two calls.
void FrameScreen::Feed(std::string_view bytes) {
  for (char c : bytes) Take(static_cast<uint8_t>(c));
}

void FrameScreen::Take(uint8_t byte) {
  using Token = EscapeTokenizer::Token;
  // Read before Feed, because the byte that ends a sequence still belongs to it and must not be
  // shown as text.
  const bool inSequence = tokens_.Pending();
  const Token token = tokens_.Feed(byte);
  if (token == Token::kCut) {
    // A control in the middle ends the sequence unread; an ESC begins the next one.
    if (byte == kEsc) Take(byte);
    return;
  }
  if (inSequence) {
    if (token == Token::kCsi) Control(static_cast<char>(tokens_.Final()));
    if (token != Token::kEscape) return;
    if (tokens_.Final() == '7') {
      kept_ = {screen_.CursorColumn(), screen_.CursorRow(), fore_, back_, bold_, blink_, reversed_};
    } else if (tokens_.Final() == '8') {
      screen_.SetCursor(kept_.column, kept_.row);
      fore_ = kept_.fore, back_ = kept_.back;
      bold_ = kept_.bold, blink_ = kept_.blink, reversed_ = kept_.reversed;
      pendingWrap_ = false;
    }
    return;
  }
  // After E2h, an 'A' gives kBroken: the unfinished character is dropped and 'A' goes on to the
  // code below. A C3h there is fed a second time, to begin a character of its own.
  if (utf8_.Pending() || byte >= 0x80) {
    // A character cut short is dropped; the byte that cut it begins afresh.
    Utf8Decoder::Step step = utf8_.Feed(byte);
    if (step == Utf8Decoder::Step::kBroken && byte >= 0x80) step = utf8_.Feed(byte);
    if (byte >= 0x80) {
      if (step == Utf8Decoder::Step::kChar) {
        std::optional<uint8_t> glyph = Cp437FromCodePoint(utf8_.CodePoint());
        // A character without a glyph still fills one cell, which keeps the rest of the row in its
        // columns.
        Text(glyph ? *glyph : '?');
      }
      return;
    }
  }
  if (byte == '\r') {
    screen_.SetCursor(1, screen_.CursorRow());
    pendingWrap_ = false;
  } else if (byte == '\n') {
    LineFeed();
  } else if (byte == 0x07) {
    ++bells_;
  } else if (byte >= 0x20 && byte < 0x7F) {
    Text(byte);
  }
  // An ESC has begun a sequence, which the tokenizer holds.
}

int FrameScreen::TakeBells() {
  return std::exchange(bells_, 0);
}

// Bold is added before the swap, so under reverse its bit lands in the background and is masked
// off: bold 7 on 1 is 1Fh, and reversed it is 71h.
uint8_t FrameScreen::Attr() const {
  uint8_t fore = static_cast<uint8_t>(fore_ | (bold_ ? 8 : 0));
  uint8_t back = back_;
  if (reversed_) std::swap(fore, back);
  return static_cast<uint8_t>((blink_ ? 0x80 : 0) | ((back & 7) << 4) | (fore & 0x0F));
}

void FrameScreen::Text(uint8_t ch) {
  // The wrap waits for the next character, so filling column 80 of the bottom row does not scroll
  // the screen by itself.
  if (pendingWrap_) {
    pendingWrap_ = false;
    screen_.SetCursor(1, screen_.CursorRow());
    LineFeed();
  }
  const int column = screen_.CursorColumn(), row = screen_.CursorRow();
  screen_.Set(column, row, {ch, Attr()});
  if (column < kColumns) {
    screen_.SetCursor(column + 1, row);
  } else {
    pendingWrap_ = true;
  }
}

void FrameScreen::LineFeed() {
  pendingWrap_ = false;
  if (screen_.CursorRow() < screen_.Rows()) {
    screen_.SetCursor(screen_.CursorColumn(), screen_.CursorRow() + 1);
    return;
  }
  const int column = screen_.CursorColumn();
  // ScrollUp fills the new row in the text attribute; 07h keeps the current colours out of it.
  screen_.SetTextAttr(0x07);
  screen_.ScrollUp();
  screen_.SetCursor(column, screen_.Rows());
}

// Blanks the cells in reading order, both ends included, without moving the cursor. They take the
// current background but neither blink nor foreground: 9Eh gives 17h.
void FrameScreen::Erase(int fromColumn, int fromRow, int toColumn, int toRow) {
  const Cell blank{' ', static_cast<uint8_t>((Attr() & 0x70) | 0x07)};
  for (int row = fromRow; row <= toRow; ++row) {
    const int first = row == fromRow ? fromColumn : 1;
    const int last = row == toRow ? toColumn : kColumns;
    for (int column = first; column <= last; ++column) screen_.Set(column, row, blank);
  }
}

void FrameScreen::Control(char final) {
  // A wrap left over from column 80 would otherwise send the first character after a CUP to the
  // next row.
  pendingWrap_ = false;
  const std::string_view params = tokens_.Body();
  // Handled before Numbers, which would read "?25" as 0.
  if (!params.empty() && params[0] == '?') {
    if (params == "?25" && (final == 'h' || final == 'l')) screen_.SetCursorVisible(final == 'h');
    return;
  }
  const std::vector<int> n = Numbers(params);
  const int column = screen_.CursorColumn(), row = screen_.CursorRow();
  switch (final) {
    case 'H':
    case 'f': {
      // A missing or zero coordinate counts as 1 and one too large stops at the edge: "99;200" on
      // 25 rows goes to column 80, row 25.
      const int toRow = std::clamp(n[0] > 0 ? n[0] : 1, 1, screen_.Rows());
      const int toColumn = std::clamp(n.size() > 1 && n[1] > 0 ? n[1] : 1, 1, kColumns);
      screen_.SetCursor(toColumn, toRow);
      break;
    }
    case 'm':
      Colours();
      break;
    case 'J':
      if (n[0] == 0) Erase(column, row, kColumns, screen_.Rows());
      if (n[0] == 1) Erase(1, 1, column, row);
      if (n[0] == 2) Erase(1, 1, kColumns, screen_.Rows());
      break;
    case 'K':
      if (n[0] == 0) Erase(column, row, kColumns, row);
      if (n[0] == 1) Erase(1, row, column, row);
      if (n[0] == 2) Erase(1, row, kColumns, row);
      break;
    default:
      break;
  }
}

void FrameScreen::Colours() {
  // Parameters act from left to right: "0;1" ends bold, "1;0" does not. Unlisted numbers are
  // skipped.
  for (int p : Numbers(tokens_.Body())) {
    if (p == 0) {
      fore_ = 7, back_ = 0;
      bold_ = blink_ = reversed_ = false;
    } else if (p == 1) {
      bold_ = true;
    } else if (p == 5) {
      blink_ = true;
    } else if (p == 7) {
      reversed_ = true;
    } else if (p == 22) {
      // Only the flag goes; a bright colour set by 90 to 97 has its bit in fore_ and stays bright.
      bold_ = false;
    } else if (p == 25) {
      blink_ = false;
    } else if (p == 27) {
      reversed_ = false;
    } else if (p >= 30 && p <= 37) {
      // ANSI counts red as 1 and blue as 4, the PC the other way round, hence the table.
      fore_ = kAnsiToPc[p - 30];
    } else if (p == 39) {
      fore_ = 7;
    } else if (p >= 40 && p <= 47) {
      back_ = kAnsiToPc[p - 40];
    } else if (p == 49) {
      back_ = 0;
    } else if (p >= 90 && p <= 97) {
      fore_ = static_cast<uint8_t>(kAnsiToPc[p - 90] | 8);
    } else if (p >= 100 && p <= 107) {
      back_ = kAnsiToPc[p - 100];  // the PC has no bright background but through blink
    }
  }
}

}  // namespace platform
