// ANSI music taken out of a caller's output.
#include "doorlayer/musiccut.h"

namespace door {

namespace {
constexpr char kMusicEnd = 14;
}  // namespace

std::string MusicCut::Pass(std::string_view text) {
  using Token = platform::EscapeTokenizer::Token;
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (music_) {
      if (c == kMusicEnd) music_ = false;
      continue;
    }
    switch (tokens_.Feed(static_cast<uint8_t>(c))) {
      case Token::kText:
      case Token::kControl:
        out.push_back(c);
        break;
      case Token::kMore:
        // ESC and ESC [ wait for the byte that tells; any byte after them does.
        if (tokens_.Held().size() > 2) {
          out += tokens_.Held();
          tokens_.Reset();
        }
        break;
      case Token::kCsi:
        if (tokens_.Body().empty() && tokens_.Final() == 'M') {
          music_ = true;
        } else {
          out += tokens_.Held();
        }
        break;
      case Token::kEscape:
      case Token::kOsc:
        out += tokens_.Held();
        break;
      case Token::kCut:
        out += tokens_.Held();  // no music after all: what was held goes out, and c is read afresh
        --i;
        break;
    }
  }
  return out;
}

}  // namespace door
