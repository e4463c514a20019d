// UTF-8 for a caller whose terminal does not take code page 437. What the door sends has its
// bytes 80h to FFh replaced by their glyphs in UTF-8, and so have the codes below 20h that a
// terminal does not act on, which the door uses as symbols (the card suits 03h to 06h); ASCII,
// the controls a terminal does act on (NUL, BEL, BS, TAB, LF, VT, FF, CR, ESC), 7Fh, and escape
// sequences (ESC [ ... up to the final byte) pass as they are. What the caller sends is decoded
// from UTF-8: ASCII (a lone ESC too) passes as it is, a character that code page 437 has in 80h
// to FFh becomes that byte, and every other character and every byte that is not well-formed
// UTF-8 is dropped. (The symbols of the codes below 20h are not taken back to those codes: a
// caller's heart is no CTRL-C, and a left arrow no ESC.) A purge of the output drops glyphs
// whole: one that has begun to go out is finished.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "platform/line/escapepass.h"
#include "platform/line/filterline.h"
#include "platform/screen/utf8.h"

namespace platform {

class Utf8Line : public FilterLine {
 public:
  explicit Utf8Line(std::unique_ptr<Line> inner) : FilterLine(std::move(inner)) {}

  bool PurgeOutput() override;

 protected:
  void Put(uint8_t byte, OutputPart part) override;
  // Decodes one byte from the caller; true with *data set when it completes a character.
  bool Filter(uint8_t byte, uint8_t* data) override;
  // Moves the rest of a glyph into the inner line as far as it has room.
  void MoveHeld() override;
  bool Holding() const override { return !held_.empty(); }

 private:
  // Output: where in an escape sequence the door is, the bytes of a glyph not sent yet, and
  // what the first of them is to a purge (kRest once the glyph has begun to go).
  EscapePass escape_;
  std::string held_;
  OutputPart heldPart_ = OutputPart::kFirst;
  // Input: the character being decoded.
  Utf8Decoder decoder_;
};

}  // namespace platform
