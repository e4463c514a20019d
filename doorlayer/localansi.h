// The local ANSI interpreter: draws the local copy of screen files as the caller's terminal
// shows them. Honours cursor moves (CUU, CUD, CUF, CUB, CUP, HVP), ED 2, EL, SGR (0, 1, 2, 5,
// 30-37, 40-47), cursor save and restore, music strings ended by Ctrl-N, FF and TAB. A CR inside
// a sequence ends it without effect; an ESC not followed by "[" is shown as a character.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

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
  enum class State { kText, kEscape, kSequence };
  void Finish(platform::Pc& pc, uint8_t final);
  void Sgr(platform::Pc& pc);
  State state_ = State::kText;
  std::string params_;
  int savedColumn_ = 1, savedRow_ = 1;
};

}  // namespace door
