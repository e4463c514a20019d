// ANSI music taken out of what a caller receives: ESC [ M up to its closing Ctrl-N. Only a
// code-page-437 terminal plays it; an xterm-family terminal would show the notes as text, and
// its CSI M deletes lines. Every other byte passes in order; an ESC, and an ESC "[", wait for the
// byte that tells whether music begins.
#pragma once
#include <string>
#include <string_view>

#include "platform/screen/escapes.h"

namespace door {

class MusicCut {
 public:
  // What of text goes to the caller now.
  std::string Pass(std::string_view text);

 private:
  // ESC, ESC [ and the byte after them.
  platform::EscapeTokenizer tokens_{{.osc = false, .longest = 3}};
  bool music_ = false;  // inside a music string, up to its Ctrl-N
};

}  // namespace door
