// ANSI music taken out of a caller's output.
#include "doorlayer/musiccut.h"

namespace door {

namespace {
constexpr char kEsc = 27, kMusicEnd = 14;
}  // namespace

std::string MusicCut::Pass(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (state_) {
      case State::kMusic:
        if (c == kMusicEnd) state_ = State::kText;
        continue;
      case State::kCsi:
        if (c == 'M') {
          state_ = State::kMusic;
          continue;
        }
        out += "\x1b[";  // no music after all: what was held goes out, and c is read as text
        break;
      case State::kEsc:
        if (c == '[') {
          state_ = State::kCsi;
          continue;
        }
        out.push_back(kEsc);
        break;
      case State::kText:
        break;
    }
    if (c == kEsc) {
      state_ = State::kEsc;
    } else {
      out.push_back(c);
      state_ = State::kText;
    }
  }
  return out;
}

}  // namespace door
