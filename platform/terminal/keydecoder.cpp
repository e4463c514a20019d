// Terminal byte sequences to BIOS key codes.
#include "platform/terminal/keydecoder.h"

#include <string_view>

#include "platform/screen/cp437.h"

namespace platform {

namespace {

// PC scan codes of the extended keys that a terminal can send.
constexpr uint8_t kScanF1 = 59, kScanF2 = 60, kScanF3 = 61, kScanF4 = 62, kScanF5 = 63,
                  kScanF6 = 64, kScanF7 = 65, kScanF8 = 66, kScanF9 = 67, kScanF10 = 68;
constexpr uint8_t kScanHome = 71, kScanUp = 72, kScanPgUp = 73, kScanLeft = 75, kScanRight = 77,
                  kScanEnd = 79, kScanDown = 80, kScanPgDn = 81, kScanIns = 82, kScanDel = 83;
constexpr uint8_t kScanAltO = 0x18;

// Escape sequences as terminals send them. Parameters that carry modifiers (ESC [ 1 ; 5 A for
// CTRL-up, ESC [ 5 ; 3 ~ for ALT-PgUp) are taken off before the lookup, so a key pressed with
// SHIFT, CTRL or ALT is the key alone, as the BIOS keys below have no such variants.
struct Sequence {
  std::string_view bytes;
  uint8_t scan;
};
constexpr Sequence kSequences[] = {
    {"\x1b[A", kScanUp},     // up, cursor keys in normal mode
    {"\x1b[B", kScanDown},   // down
    {"\x1b[C", kScanRight},  // right
    {"\x1b[D", kScanLeft},   // left
    {"\x1bOA", kScanUp},     // up, cursor keys in application mode
    {"\x1bOB", kScanDown},   // down
    {"\x1bOC", kScanRight},  // right
    {"\x1bOD", kScanLeft},   // left
    {"\x1b[H", kScanHome},   // Home, normal mode
    {"\x1b[F", kScanEnd},    // End
    {"\x1bOH", kScanHome},   // Home, application mode
    {"\x1bOF", kScanEnd},    // End
    {"\x1b[1~", kScanHome},  // Home, VT220 editing keypad ("Find")
    {"\x1b[4~", kScanEnd},   // End, VT220 ("Select")
    {"\x1b[7~", kScanHome},  // Home, rxvt
    {"\x1b[8~", kScanEnd},   // End, rxvt
    {"\x1b[2~", kScanIns},   // Insert
    {"\x1b[3~", kScanDel},   // Delete
    {"\x1b[5~", kScanPgUp},  // Page Up
    {"\x1b[6~", kScanPgDn},  // Page Down
    {"\x1bOP", kScanF1},     // F1 to F4 as VT100 PF1 to PF4
    {"\x1bOQ", kScanF2},     //
    {"\x1bOR", kScanF3},     //
    {"\x1bOS", kScanF4},     //
    {"\x1b[P", kScanF1},     // F1 to F4 with a modifier (ESC [ 1 ; 2 P)
    {"\x1b[Q", kScanF2},     //
    {"\x1b[R", kScanF3},     //
    {"\x1b[S", kScanF4},     //
    {"\x1b[11~", kScanF1},   // F1 to F4, VT220 numbering
    {"\x1b[12~", kScanF2},   //
    {"\x1b[13~", kScanF3},   //
    {"\x1b[14~", kScanF4},   //
    {"\x1b[[A", kScanF1},    // F1 to F5, Linux console
    {"\x1b[[B", kScanF2},    //
    {"\x1b[[C", kScanF3},    //
    {"\x1b[[D", kScanF4},    //
    {"\x1b[[E", kScanF5},    //
    {"\x1b[15~", kScanF5},   // F5 (16~ was never assigned)
    {"\x1b[17~", kScanF6},   // F6
    {"\x1b[18~", kScanF7},   // F7
    {"\x1b[19~", kScanF8},   // F8
    {"\x1b[20~", kScanF9},   // F9
    {"\x1b[21~", kScanF10},  // F10
};

// Scan codes of the letter keys, row by row of the PC keyboard: ALT plus a letter gave 0 and
// the scan code of the letter's key.
struct LetterRow {
  std::string_view letters;
  uint8_t firstScan;
};
constexpr LetterRow kLetterRows[] = {
    {"QWERTYUIOP", 0x10},  // top row, 10h-19h
    {"ASDFGHJKL", 0x1E},   // home row, 1Eh-26h
    {"ZXCVBNM", 0x2C},     // bottom row, 2Ch-32h
};

// An escape sequence longer than this is garbage; the rest of it is eaten up to its final byte.
constexpr size_t kLongestSequence = 16;

using Result = KeyDecoder::Result;
using Status = KeyDecoder::Status;

Result Key(uint8_t code) {
  return Result{Status::kComplete, {code, 0}, 1};
}
Result Extended(uint8_t scan) {
  return Result{Status::kComplete, {0, scan}, 2};
}
Result NeedMore() {
  return Result{Status::kNeedMore, {}, 0};
}
Result NotAKey() {
  return Result{Status::kNotAKey, {}, 0};
}

uint8_t LetterScan(uint8_t ch) {
  if (ch >= 'a' && ch <= 'z') ch = static_cast<uint8_t>(ch - 'a' + 'A');
  for (const LetterRow& row : kLetterRows) {
    size_t at = row.letters.find(static_cast<char>(ch));
    if (at != std::string_view::npos) return static_cast<uint8_t>(row.firstScan + at);
  }
  return 0;
}

bool IsLetter(uint8_t ch) {
  return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z');
}

}  // namespace

void KeyDecoder::Reset() {
  held_.clear();
  utf8_.Reset();
  skipping_ = false;
}

Result KeyDecoder::Feed(uint8_t byte) {
  if (utf8_.Pending()) return FeedUtf8(byte);
  if (!held_.empty()) return FeedEscape(byte);
  if (byte == 0x1B) {
    held_ = '\x1b';
    return NeedMore();
  }
  // CTRL-@ sends NUL; the BIOS gave that key as 0 and scan code 3, and a lone 0 would read as
  // the start of an extended key.
  if (byte == 0) return Extended(3);
  // The terminal's Backspace key sends DEL; the PC's sent BS.
  if (byte == 0x7F) return Key(8);
  if (byte < 0x80) return Key(byte);
  return FeedUtf8(byte);
}

Result KeyDecoder::FeedEscape(uint8_t byte) {
  if (held_.size() == 1) {
    if (byte == '[' || byte == 'O') {
      held_ += static_cast<char>(byte);
      return NeedMore();
    }
    // ESC ESC: the first was a lone ESC, the second waits for what follows it.
    if (byte == 0x1B) return Key(0x1B);
    Reset();
    if (IsLetter(byte)) return Extended(LetterScan(byte));
    return NotAKey();  // ALT plus a key that the PC had no ALT code for
  }
  // A control byte or a non-ASCII byte cannot be part of a sequence: what came before it is
  // dropped and the byte counts on its own.
  if (byte < 0x20 || byte > 0x7E) {
    Reset();
    return Feed(byte);
  }
  if (held_ == "\x1b[" && byte == '[') {  // Linux console function keys: ESC [ [ and a letter
    held_ += static_cast<char>(byte);
    return NeedMore();
  }
  if (byte >= 0x40 || held_.starts_with("\x1b[[")) {
    held_ += static_cast<char>(byte);
    return FinishSequence();
  }
  // A parameter or intermediate byte.
  if (held_.size() < kLongestSequence) {
    held_ += static_cast<char>(byte);
  } else {
    skipping_ = true;
  }
  return NeedMore();
}

Result KeyDecoder::FinishSequence() {
  std::string seq = held_;
  bool skipped = skipping_;
  Reset();
  if (skipped) return NotAKey();
  std::string key = seq;
  if (!seq.starts_with("\x1b[[")) {
    std::string_view params(seq.data() + 2, seq.size() - 3);
    // Private markers (mouse and status reports) and intermediate bytes are no keys here.
    for (char c : params)
      if (c < '0' || c > ';') return NotAKey();
    char final = seq.back();
    key = seq.substr(0, 2);
    if (final == '~') key += params.substr(0, params.find(';'));
    key += final;
  }
  for (const Sequence& s : kSequences)
    if (s.bytes == key) return Extended(s.scan);
  return NotAKey();
}

Result KeyDecoder::FeedUtf8(uint8_t byte) {
  switch (utf8_.Feed(byte)) {
    case Utf8Decoder::Step::kMore:
      return NeedMore();
    case Utf8Decoder::Step::kBroken:  // a broken character is dropped; the byte starts afresh
      Reset();
      return Feed(byte);
    case Utf8Decoder::Step::kChar:
      if (auto ch = Cp437FromCodePoint(utf8_.CodePoint())) return Key(*ch);
      return NotAKey();
    case Utf8Decoder::Step::kBad:
      break;
  }
  return NotAKey();
}

Result KeyDecoder::Expire() {
  bool loneEscape = held_ == "\x1b";
  bool escapeO = held_ == "\x1bO";  // ALT-SHIFT-O, not the start of a sequence after all
  Reset();
  if (loneEscape) return Key(0x1B);
  if (escapeO) return Extended(kScanAltO);
  return NotAKey();
}

}  // namespace platform
