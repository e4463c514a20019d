// ANSI music taken out of a caller's output.
#include "doorlayer/musiccut.h"

#include "doorlayer/escapepass.h"

namespace door {

namespace {
constexpr char kMusicEnd = 14;
}  // namespace

std::string MusicCut::Pass(std::string_view text) {
  // ESC and ESC [ wait for the byte that tells; any byte after them does.
  return PassEscapes(
      tokens_, text, 2,
      [this](char c) {
        if (!music_) return false;
        if (c == kMusicEnd) music_ = false;
        return true;
      },
      [this](std::string& out) {
        if (tokens_.Body().empty() && tokens_.Final() == 'M') {
          music_ = true;
        } else {
          out += tokens_.Held();
        }
      });
}

}  // namespace door
