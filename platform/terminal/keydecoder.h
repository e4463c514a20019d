// Terminal input to BIOS key codes. The sysop's terminal sends a key as one byte, as an escape
// sequence (arrows, function keys, ALT plus a letter) or as UTF-8; the BIOS gave a character code,
// or 0 followed by the PC scan code of an extended key.
//
// The decoder is fed one byte at a time and keeps no clock: the terminal that feeds it says when
// the time-out of a pending ESC has passed (Expire), so a test decides without waiting whether an
// ESC stood alone or began a sequence.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "platform/screen/utf8.h"

namespace platform {

// How long a pending ESC waits for the rest of its sequence before it is the ESC key.
constexpr int kEscapeTimeoutMs = 50;

class KeyDecoder {
 public:
  enum class Status {
    kComplete,  // codes holds a key: one character code, or 0 and a scan code
    kNeedMore,  // the bytes so far begin a sequence
    kNotAKey,   // the bytes so far made nothing that the PC keyboard has; they are dropped
  };
  struct Result {
    Status status = Status::kNeedMore;
    std::array<uint8_t, 2> codes{};
    int count = 0;
  };

  // Takes the next byte from the terminal.
  Result Feed(uint8_t byte);
  // The time-out has passed with a sequence unfinished: a lone ESC is the ESC key, ESC O is
  // ALT-O, anything else is dropped.
  Result Expire();
  // Bytes of an unfinished sequence are held.
  bool Pending() const { return !sequence_.empty() || utf8_.Pending(); }
  // Forgets any held bytes.
  void Reset();

 private:
  Result FeedEscape(uint8_t byte);
  Result FeedUtf8(uint8_t byte);
  Result FinishSequence();

  std::string sequence_;       // bytes of the unfinished escape sequence, from its first
  Utf8Decoder utf8_;       // the unfinished character
  bool skipping_ = false;  // an over-long sequence: its bytes are eaten up to its final byte
};

}  // namespace platform
