// The local ANSI interpreter and the music player behind its Ctrl-N sequences.
#include "doorlayer/localansi.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "platform/pc.h"

namespace door {

namespace {

constexpr uint8_t kEsc = 27, kCr = 13, kFf = 12, kTab = 9, kMusicEnd = 14;
// A sequence longer than this is garbage; it is dropped without effect.
constexpr size_t kMaxSequence = 255;

// ANSI colour order (black, red, green, yellow, blue, magenta, cyan, white) as PC colours.
constexpr std::array<uint8_t, 8> kAnsiToPc = {0, 4, 2, 6, 1, 5, 3, 7};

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
  state_ = State::kText;
  params_.clear();
}

void LocalAnsi::Put(platform::Pc& pc, uint8_t ch) {
  platform::TextScreen& screen = pc.screen;
  switch (state_) {
    case State::kText:
      break;
    case State::kEscape:
      state_ = State::kText;
      if (ch == '[') {
        state_ = State::kSequence;
        params_.clear();
        return;
      }
      screen.WriteChar(kEsc);  // a lone ESC is shown as its glyph
      break;                   // and this character is ordinary text
    case State::kSequence: {
      // ESC [ M opens a music string: its letters are notes, up to the closing Ctrl-N.
      if (params_.empty() && ch == 'M') {
        params_.push_back('M');
        return;
      }
      bool music = !params_.empty() && params_[0] == 'M';
      if (ch == kCr) {  // ends the sequence without effect
        Reset();
        return;
      }
      if (ch == kMusicEnd || (!music && ch >= 0x40 && ch <= 0x7E)) {
        state_ = State::kText;
        Finish(pc, ch);
        params_.clear();
        return;
      }
      if (ch == kEsc || params_.size() >= kMaxSequence || (!music && (ch < 0x20 || ch > 0x7E))) {
        Reset();  // a broken sequence; this character starts afresh as text
        break;
      }
      params_.push_back(static_cast<char>(ch));
      return;
    }
  }

  // Plain text.
  if (ch == kEsc) {
    state_ = State::kEscape;
  } else if (ch == kFf) {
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
    // The "M" that opened the sequence belongs to the music string: with the letter behind it
    // it is the play-mode command (MF, MB, ML, MN, MS).
    PlayMusic(pc, params_);
    return;
  }
  std::vector<int> p = Parameters(params_);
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
  for (int v : Parameters(params_)) {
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

namespace {

// The music language's state between notes.
struct Tune {
  int octave = 4;   // 0 to 6
  int length = 4;   // 1 whole note, 4 quarter, up to 64
  int tempo = 120;  // quarter notes per minute, 32 to 255
  int eighths = 7;  // eighths of a note's time that the tone sounds: 8 legato, 7 normal, 6 staccato
};

class MusicReader {
 public:
  explicit MusicReader(std::string_view text) : text_(text) {}
  bool AtEnd() const { return pos_ >= text_.size(); }
  char Next() { return Upper(text_[pos_++]); }
  char Peek() const { return AtEnd() ? '\0' : Upper(text_[pos_]); }
  // A number, or -1 when none follows; very long digit runs are capped, never looped on.
  int Number() {
    int value = -1;
    while (!AtEnd() && text_[pos_] >= '0' && text_[pos_] <= '9') {
      value = std::min((value < 0 ? 0 : value) * 10 + (text_[pos_++] - '0'), 100000);
    }
    return value;
  }
  int Dots() {
    int n = 0;
    while (Peek() == '.') {
      ++pos_;
      ++n;
    }
    return n;
  }

 private:
  static char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }
  std::string_view text_;
  size_t pos_ = 0;
};

// Milliseconds of a note of this length at this tempo, dotted n times.
double NoteMs(const Tune& tune, int length, int dots) {
  double ms = 240000.0 / (static_cast<double>(tune.tempo) * length);
  for (int i = 0; i < dots && i < 8; ++i) ms *= 1.5;
  return ms;
}

// Note number 1 to 84 (C of octave 0 is 1); the A of octave 3 sounds at 440 Hz.
int Frequency(int note) {
  return static_cast<int>(std::lround(440.0 * std::pow(2.0, (note - 46) / 12.0)));
}

void Play(platform::Pc& pc, const Tune& tune, int note, int length, int dots) {
  double total = NoteMs(tune, length, dots);
  if (note <= 0) {
    pc.Delay(static_cast<int>(std::lround(total)));
    return;
  }
  int on = static_cast<int>(std::lround(total * tune.eighths / 8));
  int off = static_cast<int>(std::lround(total)) - on;
  pc.speaker.Sound(Frequency(note));
  pc.Delay(on);
  pc.speaker.NoSound();
  if (off > 0) pc.Delay(off);
}

}  // namespace

void PlayMusic(platform::Pc& pc, std::string_view music) {
  constexpr std::array<int, 7> kSemitone = {9, 11, 0, 2, 4, 5, 7};  // A to G from C
  Tune tune;
  MusicReader in(music);
  while (!in.AtEnd()) {
    char c = in.Next();
    if (c >= 'A' && c <= 'G') {
      int note = tune.octave * 12 + kSemitone[c - 'A'] + 1;
      if (in.Peek() == '#' || in.Peek() == '+') {
        in.Next();
        ++note;
      } else if (in.Peek() == '-') {
        in.Next();
        --note;
      }
      int length = in.Number();
      if (length < 1 || length > 64) length = tune.length;
      Play(pc, tune, std::clamp(note, 1, 84), length, in.Dots());
    } else if (c == 'N') {
      int note = in.Number();
      if (note >= 0 && note <= 84) Play(pc, tune, note, tune.length, in.Dots());
    } else if (c == 'P') {
      int length = in.Number();
      if (length < 1 || length > 64) length = tune.length;
      Play(pc, tune, 0, length, in.Dots());
    } else if (c == 'L') {
      int length = in.Number();
      if (length >= 1 && length <= 64) tune.length = length;
    } else if (c == 'O') {
      int octave = in.Number();
      if (octave >= 0 && octave <= 6) tune.octave = octave;
    } else if (c == 'T') {
      int tempo = in.Number();
      if (tempo >= 32 && tempo <= 255) tune.tempo = tempo;
    } else if (c == '<') {
      tune.octave = std::max(0, tune.octave - 1);
    } else if (c == '>') {
      tune.octave = std::min(6, tune.octave + 1);
    } else if (c == 'M') {
      switch (in.Peek()) {
        case 'L':
          tune.eighths = 8;
          in.Next();
          break;
        case 'N':
          tune.eighths = 7;
          in.Next();
          break;
        case 'S':
          tune.eighths = 6;
          in.Next();
          break;
        case 'F':
        case 'B':
          in.Next();
          break;  // foreground or background play: always played in place
        default:
          break;
      }
    }
    // Anything else (blanks, unknown letters) is skipped.
  }
  pc.speaker.NoSound();
}

}  // namespace door
