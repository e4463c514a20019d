#include "platform/line/utf8line.h"

#include <optional>

#include "platform/screen/cp437.h"
#include "platform/screen/escapes.h"
#include "platform/screen/utf8.h"

namespace platform {

namespace {

// The codes that a terminal acts on, which go to it as they are; DEL too.
bool IsTerminalControl(uint8_t byte) {
  return byte == 0x00 || (byte >= 0x07 && byte <= 0x0D) || byte == kEsc || byte == 0x7F;
}

}  // namespace

bool Utf8Line::Filter(uint8_t byte, uint8_t* data) {
  using Step = Utf8Decoder::Step;
  Step step = decoder_.Feed(byte);
  if (step == Step::kBroken) step = decoder_.Feed(byte);  // the cut character goes, not the byte
  if (step != Step::kChar) return false;
  char32_t cp = decoder_.CodePoint();
  if (cp < 0x80) {
    *data = static_cast<uint8_t>(cp);
    return true;
  }
  std::optional<uint8_t> pc = Cp437FromCodePoint(cp);
  if (!pc || *pc < 0x80) return false;
  *data = *pc;
  return true;
}

void Utf8Line::MoveHeld() {
  size_t moved = 0;
  while (moved < held_.size() && inner_->OutputRoom()) {
    inner_->PutOutput(static_cast<uint8_t>(held_[moved++]), heldPart_);
    heldPart_ = OutputPart::kRest;
  }
  held_.erase(0, moved);
}

void Utf8Line::Put(uint8_t byte, OutputPart part) {
  // Inside an escape sequence every byte is the sequence's own; a byte that cannot belong to
  // one ends it and is sent as text.
  if (escape_.InSequence(byte)) {
    inner_->PutOutput(byte, part);
    return;
  }
  if ((byte >= 0x20 && byte < 0x80) || IsTerminalControl(byte)) {
    inner_->PutOutput(byte, part);
    return;
  }
  held_ = Cp437Glyph(byte);
  heldPart_ = part;
  MoveHeld();
}

// A held glyph comes after all that the inner line holds: it goes if it has not begun, or if
// its beginning went with the purge below.
bool Utf8Line::PurgeOutput() {
  PurgeFilter filter(inner_->PurgeOutput());
  if (!held_.empty() && !filter.Keep(heldPart_)) held_.clear();
  return filter.LastKept();
}

}  // namespace platform
