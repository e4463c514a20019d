// What of a node's frames reaches the sysop's terminal: only what the screen renderer writes
// (printable characters, code page 437 glyphs in UTF-8, cursor positions, colours, clearing,
// the cursor shown or hidden, and the bell). Anything else a node might send, such as a control
// that makes the terminal answer, retitle itself or change its modes, is dropped, so that a node
// of another user that root watches cannot drive root's terminal.
#pragma once
#include <string>
#include <string_view>

#include "platform/screen/utf8.h"

namespace mfmonitor {

class ScreenFilter {
 public:
  // The bytes that pass; a sequence cut between two calls is held until its end arrives.
  std::string Pass(std::string_view bytes);

 private:
  enum class State { kText, kEscape, kCsi, kUtf8 };
  void Take(unsigned char byte, std::string& out);
  void TakeCsi(unsigned char byte, std::string& out);
  void TakeUtf8(unsigned char byte, std::string& out);

  State state_ = State::kText;
  std::string held_;  // the sequence or character so far
  platform::Utf8Decoder utf8_;
};

}  // namespace mfmonitor
