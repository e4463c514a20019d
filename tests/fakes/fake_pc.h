// A fake machine for unit tests: a clock that moves only when the program pauses or waits,
// scripted local keys (each may wait for a moment of the fake clock), a silent speaker that logs
// its tones, a sysop's display that logs its calls and keeps every frame, and a wait that moves
// the clock on to the next key instead of blocking. With it, the one way to learn the exit code
// that a body ends the program with.
#pragma once
#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pc.h"
#include "platform/program.h"
#include "platform/screen/textscreen.h"

namespace fakes {

class FakeClock : public platform::Clock {
 public:
  platform::Date date{2026, 12, 20, 0};
  // Time of day at Milliseconds() == 0.
  int64_t startMs = 12 * 3600 * 1000;
  int64_t nowMs = 0;
  std::vector<int64_t> sleeps;  // every Sleep, in order

  platform::Date GetDate() override { return date; }
  platform::TimeOfDay GetTime() override {
    int64_t t = (startMs + nowMs) % (24LL * 3600 * 1000);
    return platform::TimeOfDay{
        static_cast<uint16_t>(t / 3600000), static_cast<uint16_t>(t / 60000 % 60),
        static_cast<uint16_t>(t / 1000 % 60), static_cast<uint16_t>(t / 10 % 100)};
  }
  int64_t Milliseconds() override { return nowMs; }
  void Sleep(int64_t ms) override {
    sleeps.push_back(ms);
    nowMs += ms;
  }
  void SetTime(int h, int m, int s) { startMs = (h * 3600LL + m * 60 + s) * 1000 - nowMs; }
};

// Local keys as BIOS codes. A key becomes available once the fake clock reaches its time.
class FakeKeyboard : public platform::Keyboard {
 public:
  explicit FakeKeyboard(FakeClock& clock) : clock_(clock) {}
  struct Key {
    uint8_t code;
    int64_t atMs;
  };
  std::deque<Key> keys;
  // Safety valve: a test whose program waits for more keys than scripted ends with this exit
  // code instead of hanging.
  int64_t giveUpAfterMs = 24LL * 3600 * 1000;

  void Type(std::string_view text, int64_t atMs = 0) {
    for (char c : text) keys.push_back({static_cast<uint8_t>(c), atMs});
  }
  void Extended(uint8_t scanCode, int64_t atMs = 0) {
    keys.push_back({0, atMs});
    keys.push_back({scanCode, atMs});
  }
  bool KeyReady() override { return !keys.empty() && keys.front().atMs <= clock_.nowMs; }
  uint8_t TakeKey() override {
    if (!KeyReady()) return 0;
    uint8_t c = keys.front().code;
    keys.pop_front();
    return c;
  }
  // The fake clock's time of the next scripted key, or -1 when none is left.
  int64_t NextKeyAt() const { return keys.empty() ? -1 : keys.front().atMs; }

 private:
  FakeClock& clock_;
};

class FakeSpeaker : public platform::Speaker {
 public:
  std::vector<int> tones;  // every Sound, 0 for NoSound
  void Sound(int hz) override { tones.push_back(hz); }
  void NoSound() override { tones.push_back(0); }
};

// The sysop's terminal: logs each call as a word ("render", "bell", "suspend", "resume",
// "restore") and keeps the rows and bytes of every rendered screen. A test may add its own
// events to the same log, to check their order against the display's.
class RecordingDisplay : public platform::Display {
 public:
  std::vector<std::string> log;
  std::vector<std::vector<std::string>> frames;                         // the rows of each
  std::vector<std::array<uint8_t, platform::kScreenBytes>> frameBytes;  // its first 25 rows
  int tallRows = 50;

  void Render(const platform::TextScreen& screen) override {
    log.push_back("render");
    std::vector<std::string> rows;
    for (int r = 1; r <= screen.Rows(); ++r) rows.push_back(screen.RowText(r));
    frames.push_back(rows);
    frameBytes.push_back(screen.CopyOut());
  }
  void Bell() override { log.push_back("bell"); }
  void Suspend() override { log.push_back("suspend"); }
  void Resume() override { log.push_back("resume"); }
  void PutBackAsFound() override { log.push_back("restore"); }
  int TallRows() override { return tallRows; }

  // The log without the renders, which every wait, pause and flush makes.
  std::vector<std::string> LogWithoutRenders() const {
    std::vector<std::string> calls;
    for (const std::string& call : log) {
      if (call != "render") calls.push_back(call);
    }
    return calls;
  }
  // True when some rendered screen had a row holding this text.
  bool Showed(std::string_view text) const {
    for (const auto& frame : frames) {
      for (const auto& row : frame) {
        if (row.find(text) != std::string::npos) return true;
      }
    }
    return false;
  }
};

// The machine over the fakes: its wait moves the fake clock on to the next scripted key, or by
// the whole timeout. An in-memory line's input is there at once: the machine's devices take
// it before they block.
class FakeMachine : public platform::Pc {
 public:
  FakeMachine(FakeClock& clock, FakeKeyboard& keyboard, platform::Speaker& speaker,
              platform::Display* display)
      : Pc(clock, keyboard, speaker, display), clock_(clock), keyboard_(keyboard) {}
  int waits = 0;  // every wait that blocked
  // From this moment of the fake clock on a monitor is attached (-1: never); its attaching
  // ends a wait, as the host's monitor socket does.
  int64_t watchedFromMs = -1;
  // What the caller's terminal is found to be, in place of the machine's own finding.
  std::optional<platform::CallerTerminal> callerTerminal;

  // Who an rlogin line on COM 1 says its caller is (none: COM 1 is no rlogin line).
  std::optional<platform::RloginCaller> rloginCaller;

  std::optional<platform::RloginCaller> RloginCallerOn(int com) override {
    return com == 1 ? rloginCaller : std::nullopt;
  }

  platform::CallerTerminal FindCallerTerminal(int com, bool ansi, platform::Charset forced,
                                              uint32_t bitsPerSecond) override {
    if (callerTerminal) return *callerTerminal;
    return Pc::FindCallerTerminal(com, ansi, forced, bitsPerSecond);
  }

 protected:
  bool Watched() const override { return watchedFromMs >= 0 && clock_.nowMs >= watchedFromMs; }
  void Block(int timeoutMs) override {
    ++waits;
    if (clock_.nowMs > keyboard_.giveUpAfterMs)
      throw platform::HaltRequest{99, "out of scripted keys"};
    int64_t until = clock_.nowMs + timeoutMs;
    int64_t next = keyboard_.NextKeyAt();
    if (next >= 0 && next < until) until = std::max(next, clock_.nowMs);
    if (watchedFromMs > clock_.nowMs && watchedFromMs < until) until = watchedFromMs;
    clock_.nowMs = until;
  }

 private:
  FakeClock& clock_;
  FakeKeyboard& keyboard_;
};

// Whether the fake machine has a sysop's terminal.
enum class Sysop { kNoDisplay, kRecordingDisplay };

// The whole fake machine; with no sysop's terminal unless asked for.
struct FakePc {
  explicit FakePc(Sysop sysop = Sysop::kNoDisplay)
      : pc(clock, keyboard, speaker, sysop == Sysop::kRecordingDisplay ? &display : nullptr) {}
  FakeClock clock;
  FakeKeyboard keyboard{clock};
  FakeSpeaker speaker;
  RecordingDisplay display;
  FakeMachine pc;
};

// The exit code the body ended the program with (Halt, a run-time error or the fake keyboard's
// giving up), or nothing when it returned.
inline std::optional<int> HaltCodeOf(const std::function<void()>& body) {
  try {
    body();
  } catch (const platform::HaltRequest& halt) {
    return halt.exitCode;
  }
  return std::nullopt;
}

}  // namespace fakes
