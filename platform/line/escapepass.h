// Where in an escape sequence the door's output is, for a line that changes the door's text
// bytes on their way (UTF-8 glyphs, printable stand-ins) but must pass a sequence's own bytes
// as they are.
#pragma once
#include <cstdint>

namespace platform {

class EscapePass {
 public:
  // True when the byte belongs to an ESC or CSI sequence and goes out as it is; false when it
  // is text (a byte that cannot belong to the sequence ends it and is text). An ESC is text
  // here too, and begins a sequence.
  bool InSequence(uint8_t byte) {
    if (state_ == State::kEsc) {
      state_ = byte == '[' ? State::kCsi : State::kNone;
      if (byte >= 0x20 && byte < 0x7F) return true;
      state_ = State::kNone;
    } else if (state_ == State::kCsi) {
      if (byte >= 0x20 && byte < 0x7F) {
        if (byte >= 0x40) state_ = State::kNone;  // the final byte
        return true;
      }
      state_ = State::kNone;
    }
    if (byte == 0x1B) state_ = State::kEsc;
    return false;
  }

 private:
  enum class State { kNone, kEsc, kCsi };
  State state_ = State::kNone;
};

}  // namespace platform
