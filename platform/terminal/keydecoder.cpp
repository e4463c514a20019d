// Terminal byte sequences to BIOS key codes.
#include "platform/terminal/keydecoder.h"

#include <string_view>

#include "platform/scancodes.h"
#include "platform/screen/cp437.h"
#include "platform/screen/escapes.h"

namespace platform {

namespace {

// Escape sequences as terminals send them. Parameters that carry modifiers (ESC [ 1 ; 5 A for
// CTRL-up, ESC [ 5 ; 3 ~ for ALT-PgUp) are taken off before the lookup, so a key pressed with
// SHIFT, CTRL or ALT is the key alone, as the BIOS keys below have no such variants.
struct Sequence {
  std::string_view bytes;
  uint8_t scan;
};
constexpr Sequence kSequences[] = {
    {"\x1b[A", scan::kUp},     // up, cursor keys in normal mode
    {"\x1b[B", scan::kDown},   // down
    {"\x1b[C", scan::kRight},  // right
    {"\x1b[D", scan::kLeft},   // left
    {"\x1bOA", scan::kUp},     // up, cursor keys in application mode
    {"\x1bOB", scan::kDown},   // down
    {"\x1bOC", scan::kRight},  // right
    {"\x1bOD", scan::kLeft},   // left
    {"\x1b[H", scan::kHome},   // Home, normal mode
    {"\x1b[F", scan::kEnd},    // End
    {"\x1bOH", scan::kHome},   // Home, application mode
    {"\x1bOF", scan::kEnd},    // End
    {"\x1b[1~", scan::kHome},  // Home, VT220 editing keypad ("Find")
    {"\x1b[4~", scan::kEnd},   // End, VT220 ("Select")
    {"\x1b[7~", scan::kHome},  // Home, rxvt
    {"\x1b[8~", scan::kEnd},   // End, rxvt
    {"\x1b[2~", scan::kIns},   // Insert
    {"\x1b[3~", scan::kDel},   // Delete
    {"\x1b[5~", scan::kPgUp},  // Page Up
    {"\x1b[6~", scan::kPgDn},  // Page Down
    {"\x1bOP", scan::kF1},     // F1 to F4 as VT100 PF1 to PF4
    {"\x1bOQ", scan::kF2},     //
    {"\x1bOR", scan::kF3},     //
    {"\x1bOS", scan::kF4},     //
    {"\x1b[P", scan::kF1},     // F1 to F4 with a modifier (ESC [ 1 ; 2 P)
    {"\x1b[Q", scan::kF2},     //
    {"\x1b[R", scan::kF3},     //
    {"\x1b[S", scan::kF4},     //
    {"\x1b[11~", scan::kF1},   // F1 to F4, VT220 numbering
    {"\x1b[12~", scan::kF2},   //
    {"\x1b[13~", scan::kF3},   //
    {"\x1b[14~", scan::kF4},   //
    {"\x1b[[A", scan::kF1},    // F1 to F5, Linux console
    {"\x1b[[B", scan::kF2},    //
    {"\x1b[[C", scan::kF3},    //
    {"\x1b[[D", scan::kF4},    //
    {"\x1b[[E", scan::kF5},    //
    {"\x1b[15~", scan::kF5},   // F5 (16~ was never assigned)
    {"\x1b[17~", scan::kF6},   // F6
    {"\x1b[18~", scan::kF7},   // F7
    {"\x1b[19~", scan::kF8},   // F8
    {"\x1b[20~", scan::kF9},   // F9
    {"\x1b[21~", scan::kF10},  // F10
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

bool IsLetter(uint8_t ch) {
  return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z');
}

}  // namespace

void KeyDecoder::Reset() {
  sequence_.clear();
  utf8_.Reset();
  skipping_ = false;
}

Result KeyDecoder::Feed(uint8_t byte) {
  if (utf8_.Pending()) return FeedUtf8(byte);
  if (!sequence_.empty()) return FeedEscape(byte);
  if (byte == kEsc) {
    sequence_ = '\x1b';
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
  if (sequence_.size() == 1) {
    if (byte == '[' || byte == 'O') {
      sequence_ += static_cast<char>(byte);
      return NeedMore();
    }
    // ESC ESC: the first was a lone ESC, the second waits for what follows it.
    if (byte == kEsc) return Key(kEsc);
    Reset();
    if (IsLetter(byte)) return Extended(scan::OfAltLetter(static_cast<char>(byte)));
    return NotAKey();  // ALT plus a key that the PC had no ALT code for
  }
  // A control byte or a non-ASCII byte cannot be part of a sequence: what came before it is
  // dropped and the byte counts on its own.
  if (byte < 0x20 || byte > 0x7E) {
    Reset();
    return Feed(byte);
  }
  if (sequence_ == "\x1b[" && byte == '[') {  // Linux console function keys: ESC [ [ and a letter
    sequence_ += static_cast<char>(byte);
    return NeedMore();
  }
  if (byte >= 0x40 || sequence_.starts_with("\x1b[[")) {
    sequence_ += static_cast<char>(byte);
    return FinishSequence();
  }
  // A parameter or intermediate byte.
  if (sequence_.size() < kLongestSequence) {
    sequence_ += static_cast<char>(byte);
  } else {
    skipping_ = true;
  }
  return NeedMore();
}

Result KeyDecoder::FinishSequence() {
  std::string seq = sequence_;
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
  bool loneEscape = sequence_ == "\x1b";
  bool escapeO = sequence_ == "\x1bO";  // ALT-SHIFT-O, not the start of a sequence after all
  Reset();
  if (loneEscape) return Key(kEsc);
  if (escapeO) return Extended(scan::OfAltLetter('O'));
  return NotAKey();
}

}  // namespace platform
