// The loop that the door's filters of a caller's output share: every byte passes in order, and
// an escape sequence waits whole for the filter to see it. One that grows longer than the filter
// looks for passes as it is; one cut short passes, and the byte that cut it is read afresh.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/screen/escapes.h"

namespace door {

// What of text goes to the caller now. skip(c) sees each byte first and keeps it from the
// tokenizer by answering true; a sequence longer than `longest` bytes passes; csi(out) is given
// each complete CSI (its bytes are tokens.Held()) and adds what of it goes.
template <class Skip, class Csi>
std::string PassEscapes(platform::EscapeTokenizer& tokens, std::string_view text, size_t longest,
                        Skip skip, Csi csi) {
  using Token = platform::EscapeTokenizer::Token;
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (skip(c)) continue;
    switch (tokens.Feed(static_cast<uint8_t>(c))) {
      case Token::kText:
      case Token::kControl:
        out.push_back(c);
        break;
      case Token::kMore:
        if (tokens.Length() > longest) {
          out += tokens.Held();
          tokens.Reset();
        }
        break;
      case Token::kCsi:
        csi(out);
        break;
      case Token::kEscape:
      case Token::kOsc:
        out += tokens.Held();
        break;
      case Token::kCut:
        out += tokens.Held();
        --i;
        break;
    }
  }
  return out;
}

}  // namespace door
