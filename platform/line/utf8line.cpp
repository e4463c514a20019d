#include "platform/line/utf8line.h"

#include <optional>

#include "platform/screen/cp437.h"

namespace platform {

namespace {

constexpr uint8_t kEsc = 0x1B;

// The codes that a terminal acts on, which go to it as they are; DEL too.
bool IsTerminalControl(uint8_t byte) {
  return byte == 0x00 || (byte >= 0x07 && byte <= 0x0D) || byte == kEsc || byte == 0x7F;
}

}  // namespace

bool Utf8Line::Decode(uint8_t byte, uint8_t* data) {
  if (needed_ > 0) {
    if ((byte & 0xC0) == 0x80) {
      codePoint_ = codePoint_ << 6 | (byte & 0x3F);
      if (--needed_ > 0) return false;
      char32_t cp = codePoint_;
      if (cp < least_ || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
      std::optional<uint8_t> pc = Cp437FromCodePoint(cp);
      if (!pc || *pc < 0x80) return false;
      *data = *pc;
      return true;
    }
    needed_ = 0;  // a character cut short is dropped; this byte starts afresh
  }
  if (byte < 0x80) {
    *data = byte;
    return true;
  }
  if (byte >= 0xC2 && byte <= 0xDF) {
    needed_ = 1, codePoint_ = byte & 0x1F, least_ = 0x80;
  } else if (byte >= 0xE0 && byte <= 0xEF) {
    needed_ = 2, codePoint_ = byte & 0x0F, least_ = 0x800;
  } else if (byte >= 0xF0 && byte <= 0xF4) {
    needed_ = 3, codePoint_ = byte & 0x07, least_ = 0x10000;
  }
  return false;  // a stray continuation byte, C0h, C1h or F5h and above: dropped
}

bool Utf8Line::InputWaiting() {
  while (!hasData_ && inner_->InputWaiting()) hasData_ = Decode(inner_->TakeInput(), &data_);
  return hasData_;
}

uint8_t Utf8Line::TakeInput() {
  if (!InputWaiting()) return 0;
  hasData_ = false;
  return data_;
}

void Utf8Line::MoveHeld() {
  size_t moved = 0;
  while (moved < held_.size() && inner_->OutputRoom()) {
    inner_->PutOutput(static_cast<uint8_t>(held_[moved++]), heldPart_);
    heldPart_ = OutputPart::kRest;
  }
  held_.erase(0, moved);
}

bool Utf8Line::OutputRoom() {
  MoveHeld();
  return held_.empty() && inner_->OutputRoom();
}

void Utf8Line::Put(uint8_t byte, OutputPart part) {
  // Inside an escape sequence every byte is the sequence's own; a byte that cannot belong to
  // one ends it and is sent as text.
  if (escape_ == Escape::kEsc) {
    escape_ = byte == '[' ? Escape::kCsi : Escape::kNone;
    if (byte >= 0x20 && byte < 0x7F) {
      inner_->PutOutput(byte, part);
      return;
    }
    escape_ = Escape::kNone;
  } else if (escape_ == Escape::kCsi) {
    if (byte >= 0x20 && byte < 0x7F) {
      if (byte >= 0x40) escape_ = Escape::kNone;  // the final byte
      inner_->PutOutput(byte, part);
      return;
    }
    escape_ = Escape::kNone;
  }
  if (byte == kEsc) escape_ = Escape::kEsc;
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

void Utf8Line::Flush() {
  MoveHeld();
  inner_->Flush();
  if (held_.empty()) return;
  MoveHeld();
  inner_->Flush();
}

Line::WaitInterest Utf8Line::Interest() const {
  WaitInterest want = inner_->Interest();
  if (hasData_) want.input = false;
  if (!held_.empty() && want.fd >= 0) want.output = true;
  return want;
}

}  // namespace platform
