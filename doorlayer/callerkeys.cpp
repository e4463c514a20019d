// The caller's keys, cursor keys decoded.
#include "doorlayer/callerkeys.h"

#include <string_view>

#include "platform/screen/escapes.h"

namespace door {

namespace {

constexpr uint8_t kCtrlA = 1, kCtrlN = 14;

// The cursor keys as the door takes them.
struct CursorKey {
  uint8_t letter;  // the final letter of ESC [ letter
  uint8_t key;
};
constexpr CursorKey kCursorKeys[] = {
    {'A', 5},   // up: Ctrl-E
    {'B', 24},  // down: Ctrl-X
    {'C', 4},   // right: Ctrl-D
    {'D', 19},  // left: Ctrl-S
};

using Result = CallerKeyDecoder::Result;
using Status = CallerKeyDecoder::Status;

Result Key(uint8_t key, uint8_t next = 0) {
  return Result{Status::kKey, key, next};
}

}  // namespace

Result CallerKeyDecoder::Feed(uint8_t key) {
  if (sequence_.empty()) {
    if (key != platform::kEsc) return Key(key);
    sequence_.push_back(static_cast<char>(key));
    return Result{};
  }
  if (sequence_.size() == 1) {
    sequence_.clear();
    if (key != '[') return Key(platform::kEsc, key == kCtrlA || key == kCtrlN ? 0 : key);
    sequence_ = "\x1b[";
    return Result{};
  }
  if (sequence_.size() == 2 && key >= '1' && key <= '9') {
    sequence_.push_back(static_cast<char>(key));
    return Result{};
  }
  return Finish(key);
}

Result CallerKeyDecoder::Expire() {
  if (sequence_ == "\x1b") {
    sequence_.clear();
    return Key(platform::kEsc);  // nothing behind it: a plain ESC
  }
  // ESC [ and a digit with nothing behind: the digit is the sequence's last key.
  return Finish(sequence_.empty() ? 0 : static_cast<uint8_t>(sequence_.back()));
}

int CallerKeyDecoder::RestWaitMs() const {
  return sequence_ == "\x1b[" ? kNoLimit : 0;
}

Result CallerKeyDecoder::Finish(uint8_t final) {
  sequence_.clear();
  for (const CursorKey& c : kCursorKeys)
    if (c.letter == final) return Key(c.key);
  return Result{Status::kNone};
}

}  // namespace door
