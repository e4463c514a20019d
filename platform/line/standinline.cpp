// Printable stand-ins for code page 437's symbols below 20h.
#include "platform/line/standinline.h"

#include <array>

namespace platform {

namespace {

// Indexed by the code, 00h to 1Fh; 0 where the byte passes as it is (NUL and the controls a
// terminal acts on). Each stands in for the glyph in its comment.
constexpr std::array<uint8_t, 32> kStandIns = {
    0,    '@', '@', 'h', 'd', 'c', 's', 0,    // NUL ☺ ☻ ♥ ♦ ♣ ♠ BEL
    0,    0,   0,   0,   0,   0,   '#', '*',  // BS TAB LF VT FF CR ♫ ☼
    '>',  '<', '|', '!', 'P', 'S', '_', '|',  // ► ◄ ↕ ‼ ¶ § ▬ ↨
    '^',  'v', '>', 0,   'L', '-', '^', 'v',  // ↑ ↓ → ESC ∟ ↔ ▲ ▼
};

}  // namespace

uint8_t StandIn(uint8_t byte) {
  if (byte >= kStandIns.size() || kStandIns[byte] == 0) return byte;
  return kStandIns[byte];
}

// As for UTF-8 glyphs: inside an escape sequence every byte is the sequence's own, and a byte
// that cannot belong to one ends it and is sent as text.
void StandInLine::Put(uint8_t byte, OutputPart part) {
  if (escape_.InSequence(byte)) {
    inner_->PutOutput(byte, part);
    return;
  }
  inner_->PutOutput(StandIn(byte), part);
}

}  // namespace platform
