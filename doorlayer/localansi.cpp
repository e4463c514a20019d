// The local ANSI interpreter; its Ctrl-N sequences go to the music player.
#include "doorlayer/localansi.h"

#include <algorithm>
#include <vector>

#include "doorlayer/music.h"
#include "platform/pc.h"

namespace door {

namespace {

constexpr uint8_t kCr = 13, kFf = 12, kTab = 9, kMusicEnd = 14;
using platform::kAnsiToPc;

// The sequence's numeric parameters, split at ";"; an empty one is -1 (its default).
std::vector<int> Parameters(std::string_view text) {
  std::vector<int> out;
  int value = -1;
  for (char c : text) {
    if (c == ';') {
      out.push_back(value);
      value = -1;
    } else if (c >= '0' && c <= '9') {
      value = std::min((value < 0 ? 0 : value) * 10 + (c - '0'), 9999);
    }
  }
  out.push_back(value);
  return out;
}

// Parameter i, with 0 and a missing value both taking the default.
int Param(const std::vector<int>& params, size_t i, int dflt) {
  return i < params.size() && params[i] > 0 ? params[i] : dflt;
}

// The interpreter's screen is the local window, at most 80 by 25.
int Width(const platform::TextScreen& s) {
  return std::min(platform::kColumns, s.WindowRight() - s.WindowLeft() + 1);
}
int Height(const platform::TextScreen& s) {
  return std::min(25, s.WindowBottom() - s.WindowTop() + 1);
}

void MoveTo(platform::TextScreen& s, int column, int row) {
  if (column < 1 || column > Width(s) || row < 1 || row > Height(s)) return;  // ignored whole
  s.WindowGoto(column, row);
}

}  // namespace

void LocalAnsi::Reset() {
  tokens_.Reset();
  music_.clear();
}

void LocalAnsi::Put(platform::Pc& pc, uint8_t ch) {
  if (!music_.empty()) {
    PutMusic(pc, ch);
    return;
  }
  using Token = platform::EscapeTokenizer::Token;
  platform::TextScreen& screen = pc.screen;
  const bool inCsi = tokens_.Pending() && tokens_.Held().size() > 1;
  switch (tokens_.Feed(ch)) {
    case Token::kText:
    case Token::kControl:
      Text(pc, ch);
      return;
    case Token::kMore:
      if (inCsi && tokens_.Length() - 2 > kMaxSequence) {
        Reset();  // a sequence too long is garbage; this character starts afresh as text
        Text(pc, ch);
      }
      return;
    case Token::kEscape:
    case Token::kOsc:
      screen.WriteChar(platform::kEsc);  // an ESC not followed by "[" is shown as its glyph
      Text(pc, ch);                      // and this character is ordinary text
      return;
    case Token::kCsi:
      // ESC [ M opens a music string: its letters are notes, up to the closing Ctrl-N.
      if (tokens_.Body().empty() && tokens_.Final() == 'M') {
        music_.assign(1, 'M');
        return;
      }
      Finish(pc, tokens_.Final());
      return;
    case Token::kCut:
      break;
  }
  if (!inCsi) {
    screen.WriteChar(platform::kEsc);
  } else if (ch == kCr) {
    return;  // ends the sequence without effect
  } else if (ch == kMusicEnd) {
    Finish(pc, ch);  // the sequence so far is a music string
    return;
  }
  Put(pc, ch);  // a broken sequence; this character starts afresh
}

// A music string goes on up to its Ctrl-N; a CR ends it without effect, and an ESC or a string
// too long breaks it, the character starting afresh.
void LocalAnsi::PutMusic(platform::Pc& pc, uint8_t ch) {
  if (ch == kCr) {
    Reset();
  } else if (ch == kMusicEnd) {
    // The "M" that opened the sequence belongs to the music string: with the letter behind it
    // it is the play-mode command (MF, MB, ML, MN, MS).
    std::string music = std::move(music_);
    Reset();
    PlayMusic(pc, music);
  } else if (ch == platform::kEsc || music_.size() >= kMaxSequence) {
    Reset();
    Put(pc, ch);
  } else {
    music_.push_back(static_cast<char>(ch));
  }
}

// Plain text on the local window.
void LocalAnsi::Text(platform::Pc& pc, uint8_t ch) {
  platform::TextScreen& screen = pc.screen;
  if (ch == kFf) {
    screen.ClearWindow();
  } else if (ch == kTab) {
    do {
      screen.WriteChar(' ');
    } while (screen.WindowColumn() % 8 != 0);
  } else {
    screen.WriteChar(ch);
  }
}

void LocalAnsi::Finish(platform::Pc& pc, uint8_t final) {
  platform::TextScreen& s = pc.screen;
  if (final == kMusicEnd) {
    PlayMusic(pc, tokens_.Body());
    return;
  }
  std::vector<int> p = Parameters(tokens_.Body());
  int col = s.WindowColumn(), row = s.WindowRow();
  switch (final) {
    case 'A':
      MoveTo(s, col, row - Param(p, 0, 1));
      break;
    case 'B':
      MoveTo(s, col, row + Param(p, 0, 1));
      break;
    case 'C':
      MoveTo(s, col + Param(p, 0, 1), row);
      break;
    case 'D':
      MoveTo(s, col - Param(p, 0, 1), row);
      break;
    case 'H':
    case 'f':
      MoveTo(s, Param(p, 1, 1), Param(p, 0, 1));
      break;
    case 'J':
      if (Param(p, 0, 0) == 2) s.ClearWindow();
      break;
    case 'K':
    case 'k':
      s.ClearToEndOfLine();
      break;
    case 'm':
      Sgr(pc);
      break;
    case 's':
      savedColumn_ = col;
      savedRow_ = row;
      break;
    case 'u':
      MoveTo(s, savedColumn_, savedRow_);
      break;
    default:
      break;  // not honoured
  }
}

// Colours and attributes. The current attribute is the screen's, so that colours set by the
// console in between are kept.
void LocalAnsi::Sgr(platform::Pc& pc) {
  platform::TextScreen& s = pc.screen;
  uint8_t attr = s.TextAttr();
  for (int v : Parameters(tokens_.Body())) {
    if (v < 0) v = 0;
    if (v == 0) {
      attr = 0x07;
    } else if (v == 1) {
      attr |= 0x08;
    } else if (v == 2) {
      s.ClearWindow();
    } else if (v == 5) {
      attr |= 0x80;
    } else if (v >= 30 && v <= 37) {
      attr = static_cast<uint8_t>((attr & 0xF8) | kAnsiToPc[v - 30]);
    } else if (v >= 40 && v <= 47) {
      attr = static_cast<uint8_t>((attr & 0x8F) | (kAnsiToPc[v - 40] << 4));
    }
  }
  s.SetTextAttr(attr);
}

}  // namespace door
