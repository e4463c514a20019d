// What of a node's frames reaches the sysop's terminal: only what the screen renderer writes
// (printable characters, code page 437 glyphs in UTF-8, cursor positions, colours, clearing,
// the cursor shown or hidden, and the bell). Anything else a node might send, such as a control
// that makes the terminal answer, retitle itself or change its modes, is dropped, so that a node
// of another user that root watches cannot drive root's terminal.
#pragma once
#include <string>
#include <string_view>

#include "platform/screen/escapes.h"
#include "platform/screen/utf8.h"

namespace mfmonitor {

class ScreenFilter {
 public:
  // The bytes that pass; a sequence cut between two calls is held until its end arrives.
  std::string Pass(std::string_view bytes);

 private:
  // The longest control sequence the renderer writes is an SGR of blink, foreground and
  // background, ESC [ 0 ; 5 ; 9 7 ; 4 7 m: a sequence with more parameters is dropped.
  static constexpr size_t kLongestSequence = 16;

  void Take(unsigned char byte, std::string& out);
  void TakeUtf8(unsigned char byte, std::string& out);

  // ESC [, the parameters and the final byte.
  platform::EscapeTokenizer tokens_{{.osc = false, .longest = kLongestSequence + 1}};
  std::string held_;  // the character so far
  platform::Utf8Decoder utf8_;
};

}  // namespace mfmonitor
