// The caller's line as the door meets it: the character set the caller's terminal takes,
// chosen once at start-up, and the cursor-position reports the start-up asks for taken out of
// the caller's input wherever they arrive.
//
// A report is ESC [ row ; column R. It is taken out when it arrives whole, also split across
// reads, late, twice, or between typed keys; the keys around it pass in order. The start of a
// report (ESC, then "[", digits and ";") is held while it may still become one, at most kHoldMs
// after its ESC arrived; then it is the caller's as it came. Every other byte passes at once.
//
// The caller's bytes are taken off the line below only while fewer than kReadyLimit wait for
// the door: a caller who types faster than the game reads is held back by the line's own
// buffers (the socket's, the terminal's, then the connection's flow control), never by the
// node's memory.
//
// The start-up's probe: the cursor put to column 1, one character of one column written in
// UTF-8 (U+00E9, two bytes), then the code 04h, which a BBS terminal draws as code page 437's
// diamond and every other terminal takes for a control that does nothing (never 05h, ENQ, which
// many answer), and the cursor's position asked for. A terminal that decodes UTF-8 reports
// column 2; one that takes a byte per character reports column 3, or 4 when it draws the
// glyphs below 20h. What was written is erased afterwards.
//
// On a slow line the waits grow with the time the bytes take: a report's rest is held for as
// long as its bytes need to arrive, and the probe waits as long as it takes to go out and its
// answer to come back (ten bits a byte, start and stop bits included).
#pragma once
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "platform/face/callerterminal.h"
#include "platform/face/clock.h"
#include "platform/face/line.h"
#include "platform/screen/escapes.h"

namespace platform {

class CallerLine : public Line {
 public:
  // On a fast line (or one whose speed is not known): the hold of a report's start, and the
  // probe's wait for its answer. HoldMs and ProbeMs add what the line's speed takes.
  static constexpr int kHoldMs = 50;
  // At most this many of the caller's bytes wait here for the door.
  static constexpr size_t kReadyLimit = 4096;
  static constexpr int kProbeMs = 400;
  // The probe's bytes: column 1, U+00E9 in UTF-8, the diamond, the position asked for; and its
  // erasure.
  static constexpr const char* kProbe = "\r\xc3\xa9\x04\x1b[6n";
  static constexpr const char* kProbeErase = "\r\x1b[K";
  // The longest report taken out: ESC [ 4 digits ; 4 digits R.
  static constexpr int kReportBytes = 12;

  CallerLine(std::unique_ptr<Line> inner, Clock& clock);

  // From here on the caller gets code page 437's glyphs in UTF-8 and sends UTF-8.
  void UseUtf8();
  bool Utf8() const { return utf8_; }
  // From here on the caller gets printable stand-ins for the symbols below 20h.
  void UseStandIns();

  // The line's speed as the BBS tells it (0: not known, or fast), for the waits below; the
  // port's own speed setting tells it too.
  void ExpectSpeed(uint32_t bitsPerSecond) { bitsPerSecond_ = bitsPerSecond; }
  // How long the start of a report is held for its rest, and how long the probe waits for the
  // terminal's answer, at the line's speed.
  int HoldMs() const;
  int ProbeMs() const;

  // Writes the probe and flushes it.
  void SendProbe();
  // Writes the probe's erasure.
  void EraseProbe();
  // Takes what the far end has sent so far into the line, as far as there is room.
  void Pump();
  // The column of the last cursor report taken out, once; none when none came since. While the
  // probe is out, a report taken out (by any reader of the line) ends the machine's wait at once.
  std::optional<int> TakeReportedColumn();

  bool ByteReady() override;
  uint8_t TakeByte() override;
  bool OutputRoom() override { return inner_->OutputRoom(); }
  void Flush() override { inner_->Flush(); }
  bool PurgeOutput() override { return inner_->PurgeOutput(); }
  bool Carrier() override { return inner_->Carrier(); }
  void SetSpeed(uint32_t bitsPerSecond) override {
    bitsPerSecond_ = bitsPerSecond;
    inner_->SetSpeed(bitsPerSecond);
  }
  WaitInterest Interest() const override;
  void InputMayWait(bool mayWait) override { inner_->InputMayWait(mayWait); }

 protected:
  void Put(uint8_t byte, OutputPart part) override { inner_->PutOutput(byte, part); }

 private:
  void Feed(uint8_t byte);
  // Hands the held start of a report to the door as the caller's bytes.
  void Release();
  void Send(const char* text);

  std::unique_ptr<Line> inner_;
  Clock& clock_;
  bool utf8_ = false;
  bool standIns_ = false;
  uint32_t bitsPerSecond_ = 0;
  bool probing_ = false;  // from the probe to its erasure
  std::deque<uint8_t> ready_;  // the caller's bytes, for the door
  // The start of a report, held while it may still become one; at most a whole report is kept.
  EscapeTokenizer tokens_{{.osc = false, .longest = kReportBytes}};
  int64_t heldSinceMs_ = 0;
  std::optional<int> reportedColumn_;
};

// Decides the character set from the probe's answer: the column reported, or none.
Charset CharsetFromReport(std::optional<int> column);
// Whether the probe's answer shows a terminal that draws code page 437's glyphs below 20h: all
// but one that reported column 3 (a byte per character, the diamond not drawn).
bool LowGlyphsFromReport(std::optional<int> column);

}  // namespace platform
