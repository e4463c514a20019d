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
      case State::kText:
        if (c == kEsc) {
          state_ = State::kEsc;
        } else {
          out.push_back(c);
        }
        break;
      case State::kEsc:
        if (c == '[') {
          state_ = State::kCsi;
        } else {
          out.push_back(kEsc);
          state_ = State::kText;
          if (c == kEsc) {
            state_ = State::kEsc;
          } else {
            out.push_back(c);
          }
        }
        break;
      case State::kCsi:
        if (c == 'M') {
          state_ = State::kMusic;
        } else {
          out += "\x1b[";
          state_ = State::kText;
          if (c == kEsc) {
            state_ = State::kEsc;
          } else {
            out.push_back(c);
          }
        }
        break;
      case State::kMusic:
        if (c == kMusicEnd) state_ = State::kText;
        break;
    }
  }
  return out;
}

}  // namespace door
