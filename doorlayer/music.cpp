// The music player: the speaker's notes of an ANSI music string.
#include "doorlayer/music.h"

#include <algorithm>
#include <cmath>

#include "platform/ascii.h"
#include "platform/pc.h"

namespace door {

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
  char Next() { return platform::UpperCase(text_[pos_++]); }
  char Peek() const { return AtEnd() ? '\0' : platform::UpperCase(text_[pos_]); }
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
