// The door's own black background, for a caller whose terminal's default background may be
// light. The door's screens are drawn for the PC, whose default is black: its colour
// sequences for 0 to 7 reset every attribute ("0;"), its screen files reset and clear, and it
// moves between cells with the cursor, so on a light default every cell it did not colour
// would stay light. Here every SGR that leaves the background at the terminal's default (0,
// none, 49) is followed by ESC [40m, and an erase (ED, EL, ECH, IL, DL, ICH, DCH, which fill
// with the background) that would fill with the default is preceded by it. Every other byte
// passes in order; an escape sequence waits whole for its final byte.
#pragma once
#include <string>
#include <string_view>

#include "platform/screen/escapes.h"

namespace door {

class BlackBackground {
 public:
  // What of text goes to the caller now.
  std::string Pass(std::string_view text);

 private:
  // A sequence longer than this is no colour or erase of the door's: it passes as it is.
  static constexpr size_t kLongest = 32;

  void Finish(std::string& out);

  // An escape sequence not yet whole, from its ESC, and the byte that makes it too long.
  platform::EscapeTokenizer tokens_{{.osc = false, .longest = kLongest + 1}};
  bool ownBackground_ = false;  // the terminal's background is one the door set
};

}  // namespace door
