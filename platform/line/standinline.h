// Printable stand-ins for a terminal that takes a byte per character but does not draw code
// page 437's glyphs for the codes 01h to 1Fh: it takes them for controls, so a card's suit would
// vanish and take a cell with it, and ENQ (05h, the club) would make it answer as if the
// caller had typed. Each such code that the door uses as a symbol goes out as a printable
// character of one cell (the suits as the letters h, d, c, s); the controls a terminal acts on
// (NUL, BEL, BS, TAB, LF, VT, FF, CR, ESC), every other byte and escape sequences pass as they
// are. The caller's input passes as it is. One byte in, one byte out, so a purge is the line's.
#pragma once
#include <cstdint>
#include <memory>

#include "platform/line/escapepass.h"
#include "platform/line/filterline.h"

namespace platform {

// The stand-in for a byte below 20h that the door shows as a symbol; the byte itself for every
// other byte.
uint8_t StandIn(uint8_t byte);

class StandInLine : public FilterLine {
 public:
  explicit StandInLine(std::unique_ptr<Line> inner) : FilterLine(std::move(inner)) {}

  bool PurgeOutput() override { return inner_->PurgeOutput(); }

 protected:
  void Put(uint8_t byte, OutputPart part) override;
  bool Filter(uint8_t byte, uint8_t* data) override {
    *data = byte;
    return true;
  }
  void MoveHeld() override {}
  bool Holding() const override { return false; }

 private:
  EscapePass escape_;
};

}  // namespace platform
