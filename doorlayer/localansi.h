// The local ANSI interpreter: draws the local copy of screen files as the caller's terminal
// shows them. Honours cursor moves (CUU, CUD, CUF, CUB, CUP, HVP), ED 2, EL, SGR (0, 1, 2, 5,
// 30-37, 40-47), cursor save and restore, music strings ended by Ctrl-N, FF and TAB. A CR inside
// a sequence ends it without effect; an ESC not followed by "[" is shown as a character.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/screen/escapes.h"

namespace platform {
class Pc;
}

namespace door {

class LocalAnsi {
 public:
  // Draws one character of output on the local window.
  void Put(platform::Pc& pc, uint8_t ch);
  void Put(platform::Pc& pc, std::string_view text) {
    for (char c : text) Put(pc, static_cast<uint8_t>(c));
  }
  // Forgets a sequence in progress.
  void Reset();

 private:
  // A sequence's parameters, or a music string, longer than this are garbage: dropped without
  // effect.
  static constexpr size_t kMaxSequence = 255;

  void PutMusic(platform::Pc& pc, uint8_t ch);
  void Text(platform::Pc& pc, uint8_t ch);
  void Finish(platform::Pc& pc, uint8_t final);
  void Sgr(platform::Pc& pc);
  // ESC [, the parameters and the final byte.
  platform::EscapeTokenizer tokens_{{.osc = false, .longest = 2 + kMaxSequence + 1}};
  std::string music_;  // a music string so far, from its "M"
  int savedColumn_ = 1, savedRow_ = 1;
};

}  // namespace door
