// The one grammar of escape sequences that every reader of terminal bytes shares: the local
// ANSI screen, the music cut and the black background in the door; the UTF-8, stand-in and
// caller's lines; the monitor's screen filter and frame screen. EscapeTokenizer is fed a byte at
// a time and says what the byte is; each reader acts on the tokens in its own terms (what a
// broken or over-long sequence does, which finals it honours).
//
//   text        a byte outside any sequence: 20h to 7Eh, and 80h to FFh
//   control     a C0 control (00h to 1Fh, ESC aside) or DEL outside any sequence
//   more        the byte begins a sequence (ESC) or goes on with one not yet ended
//   escape      ESC and one byte 20h to 7Eh, other than the "[" that opens a CSI (and the "]"
//               that opens an OSC, for a reader that takes OSC strings); no intermediate bytes
//   CSI         ESC [, parameter bytes 30h to 3Fh, intermediate bytes 20h to 2Fh, and a final
//               byte 40h to 7Eh
//   OSC         ESC ], a string, and BEL or ESC \ to end it
//   cut         the byte cannot belong to the sequence so far, which ends unfinished. The byte
//               is not taken: a reader that wants it read afresh feeds it again. (An ESC in an
//               OSC that is not ESC \ begins a sequence of its own, which the byte fed again can
//               cut in turn.)
//
// A sequence is any length; its first `longest` bytes are kept (Held), the rest are counted.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// The byte that begins every escape sequence.
inline constexpr uint8_t kEsc = 0x1B;

// ANSI's colour order (black, red, green, yellow, blue, magenta, cyan, white) in the PC's (black,
// blue, green, cyan, red, magenta, brown, grey). The table swaps red with blue and yellow with
// cyan, so it is its own inverse and also takes a PC colour to ANSI's number.
inline constexpr std::array<uint8_t, 8> kAnsiToPc = {0, 4, 2, 6, 1, 5, 3, 7};

class EscapeTokenizer {
 public:
  enum class Token : uint8_t { kText, kControl, kMore, kEscape, kCsi, kOsc, kCut };

  struct Grammar {
    // ESC ] opens an OSC string; when false it is a two-byte escape like any other, and the
    // string is text. (The door's readers all take it so: none of them acts on an OSC.)
    bool osc = true;
    // The bytes of a sequence kept, the ESC included.
    size_t longest = 64;
  };

  EscapeTokenizer() = default;
  explicit EscapeTokenizer(Grammar grammar) : grammar_(grammar) {}

  // Reads the next byte.
  Token Feed(uint8_t byte);
  // Forgets a sequence in progress.
  void Reset();

  // A sequence has begun and not ended.
  bool Pending() const { return state_ != State::kGround; }
  // The bytes of the sequence so far, as far as they are kept: while it goes on, and after it
  // ends (complete or cut) until the next byte. A cut's byte is not among them.
  std::string_view Held() const { return held_; }
  // All the bytes of the sequence so far, those not kept too.
  size_t Length() const { return length_; }
  // A CSI's (or an escape's) final byte.
  uint8_t Final() const { return final_; }
  // A CSI's bytes between "[" and the final byte as they came, as far as they are kept:
  // Params() up to the first intermediate byte, Intermediates() from there.
  std::string_view Body() const { return Part(kCsiStart, bodyEnd_); }
  std::string_view Params() const { return Part(kCsiStart, paramsEnd_); }
  std::string_view Intermediates() const { return Part(paramsEnd_, bodyEnd_); }
  // An OSC's string, as far as it is kept.
  std::string_view String() const { return Part(kCsiStart, bodyEnd_); }

 private:
  enum class State : uint8_t { kGround, kEscape, kCsi, kOsc, kOscEscape };
  static constexpr size_t kCsiStart = 2;  // the body begins after ESC [

  void Clear();
  void Begin();
  void Keep(uint8_t byte);
  Token End(Token token);
  std::string_view Part(size_t from, size_t to) const {
    return from < to ? std::string_view(held_).substr(from, to - from) : std::string_view();
  }

  Grammar grammar_;
  State state_ = State::kGround;
  std::string held_;
  size_t length_ = 0;
  size_t paramsEnd_ = kCsiStart;  // where in held_ the parameters end
  size_t bodyEnd_ = kCsiStart;    // where in held_ the body (or the OSC's string) ends
  bool paramsOpen_ = true;        // no intermediate byte yet
  uint8_t final_ = 0;
  bool ended_ = false;  // the last byte ended a sequence: the next one begins afresh
};

}  // namespace platform
