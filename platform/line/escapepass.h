// Where in an escape sequence the door's output is, for a line that changes the door's text
// bytes on their way (UTF-8 glyphs, printable stand-ins) but must pass a sequence's own bytes
// as they are.
#pragma once
#include <cstdint>

#include "platform/screen/escapes.h"

namespace platform {

class EscapePass {
 public:
  // True when the byte belongs to an ESC or CSI sequence and goes out as it is; false when it
  // is text (a byte that cannot belong to the sequence ends it and is text). An ESC is text
  // here too, and begins a sequence.
  bool InSequence(uint8_t byte) {
    const bool within = tokens_.Pending();
    if (tokens_.Feed(byte) != EscapeTokenizer::Token::kCut) return within;
    tokens_.Feed(byte);
    return false;
  }

 private:
  // Nothing of a sequence is kept: only where in one the output is.
  EscapeTokenizer tokens_{{.osc = false, .longest = 1}};
};

}  // namespace platform
