// The caller's keys as GetKey takes them. A key is one byte, save the cursor keys, which the
// caller's terminal sends as ESC [ and a letter (a digit may come between) and which the door
// takes as Ctrl-E, Ctrl-X, Ctrl-D and Ctrl-S, the keys its menus move with. An ESC with
// anything but "[" behind it is the ESC key, and the key behind it is the next key (a Ctrl-A or
// Ctrl-N there is swallowed).
//
// The decoder is fed one key at a time and keeps no clock: it says how long it waits for the
// rest of a sequence (RestWaitMs), and its user says when that wait has passed (Expire). After
// ESC, and after ESC [ and a digit, the rest must have come already: the pause that every key
// costs gives it the time to arrive. After ESC [ the next key is waited for.
#pragma once
#include <cstdint>
#include <string>

namespace door {

class CallerKeyDecoder {
 public:
  // The wait for a key that is waited for.
  static constexpr int kNoLimit = -1;

  enum class Status {
    kKey,       // key holds the key
    kNeedMore,  // the keys so far begin a sequence
    kNone,      // the keys so far make no key: a sequence the door does not know, dropped whole
  };
  struct Result {
    Status status = Status::kNeedMore;
    uint8_t key = 0;
    uint8_t next = 0;  // the key that came behind an ESC, for the next call; 0 for none
  };

  // Takes the next key from the caller.
  Result Feed(uint8_t key);
  // The wait for the rest has passed.
  Result Expire();
  // How long the rest of the sequence so far is waited for: 0 when it must be there already.
  int RestWaitMs() const;
  bool Pending() const { return !sequence_.empty(); }

 private:
  Result Finish(uint8_t final);

  std::string sequence_;  // the keys of an unfinished sequence, from its ESC
};

}  // namespace door
