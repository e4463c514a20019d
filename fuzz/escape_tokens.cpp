// The escape-sequence tokenizer, fed the fuzzer's bytes in the grammar its first byte picks (OSC
// strings or not, and how many bytes of a sequence are kept). What it says of each byte must
// hold together: the parts of a sequence lie inside what is held, no more is held than kept or
// than came, and a cut's byte fed again is read in at most two more feeds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/screen/escapes.h"

namespace {

using platform::EscapeTokenizer;
using Token = EscapeTokenizer::Token;

void Check(bool holds) {
  if (!holds) std::abort();
}

// Whether part lies inside whole's bytes.
bool Inside(std::string_view part, std::string_view whole) {
  return part.empty() ||
         (part.data() >= whole.data() && part.data() + part.size() <= whole.data() + whole.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  EscapeTokenizer::Grammar grammar{.osc = (data[0] & 1) != 0, .longest = 1u + (data[0] >> 1)};
  EscapeTokenizer t(grammar);
  for (size_t i = 1; i < size; ++i) {
    const uint8_t byte = data[i];
    Token token = t.Feed(byte);
    // A cut byte fed again may cut once more, the ESC that cut an OSC short; never a third time.
    for (int cuts = 0; token == Token::kCut; ++cuts) {
      Check(cuts < 2 && !t.Held().empty() && t.Held()[0] == 0x1B);
      token = t.Feed(byte);
    }
    Check(t.Held().size() <= grammar.longest && t.Held().size() <= t.Length());
    Check(Inside(t.Body(), t.Held()) && Inside(t.String(), t.Held()));
    Check(t.Params().size() + t.Intermediates().size() == t.Body().size());
    Check(t.Params().empty() || t.Params().data() == t.Body().data());
    switch (token) {
      case Token::kText:
        Check((byte >= 0x20 && byte < 0x7F) || byte >= 0x80);
        Check(!t.Pending());
        break;
      case Token::kControl:
        Check(byte < 0x20 || byte == 0x7F);
        Check(byte != 0x1B && !t.Pending());
        break;
      case Token::kMore:
        Check(t.Pending());
        break;
      case Token::kCsi:
        Check(t.Final() == byte && byte >= 0x40 && byte <= 0x7E && !t.Pending());
        for (char c : t.Params()) Check(c >= 0x30 && c <= 0x3F);
        Check(t.Intermediates().empty() ||
              (t.Intermediates()[0] >= 0x20 && t.Intermediates()[0] < 0x30));
        break;
      case Token::kEscape:
        Check(t.Final() == byte && t.Length() == 2 && !t.Pending());
        break;
      case Token::kOsc:
        Check(grammar.osc && !t.Pending());
        break;
      case Token::kCut:
        break;
    }
  }
  return 0;
}
