#include "platform/line/rloginline.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "fakes/fake_pc.h"
#include "fakes/memory_line.h"

namespace {

using namespace std::string_literals;
using platform::RloginHandshake;
using platform::RloginLine;

// A window message: the mark, then rows, columns and two pixel sizes, each big-endian.
std::string Window(int rows, int columns) {
  std::string sizes = {static_cast<char>(rows >> 8), static_cast<char>(rows & 0xFF),
                       static_cast<char>(columns >> 8), static_cast<char>(columns & 0xFF)};
  return "\xff\xffss"s + sizes + "\x02\x80\x01\xe0"s;
}

const std::string kHandshake = "\0mary\0[ABC]Mary Smith\0ansi-bbs/38400\0"s;
const RloginHandshake kMary{"mary", "[ABC]Mary Smith", "ansi-bbs", 38400};

struct Rlogin {
  fakes::FakeClock clock;
  fakes::MemoryLine* raw;
  std::unique_ptr<RloginLine> line;
  int asks = 0;          // the window's size asked for
  bool askGoes = true;   // the asking can go out now
  std::string sentWhenAsked;
  Rlogin() {
    auto memory = std::make_unique<fakes::MemoryLine>();
    raw = memory.get();
    line = std::make_unique<RloginLine>(std::move(memory), clock, [this] {
      if (!askGoes) return false;
      ++asks;
      sentWhenAsked = raw->received;
      return true;
    });
  }
  std::string Read() { return fakes::ReadAll(*line); }
  // What went to the client since the last call.
  std::string Sent() { return fakes::TakeSent(*line, *raw); }
};

// What the client sends, and what the line makes of it, taken whole and split into two reads at
// every byte.
TEST(Rlogin, TheHandshakeAndTheWindowMessagesTakenOutOfTheInput) {
  struct Case {
    const char* what;
    std::string stream;
    std::optional<RloginHandshake> handshake;  // none: not (yet) whole
    bool gone;                                 // the line ends
    std::string data;                          // what the door reads
    int rows, columns;
  } cases[] = {
      {"whole, the caller's keys after it", kHandshake + "hi", kMary, false, "hi", 0, 0},
      {"no speed", "\0a\0b\0xterm\0"s, RloginHandshake{"a", "b", "xterm", 0}, false, "", 0, 0},
      {"a speed that is no number", "\0a\0b\0vt100/fast\0"s,
       RloginHandshake{"a", "b", "vt100", 0}, false, "", 0, 0},
      {"a speed too big", "\0a\0b\0vt100/4294967296\0"s, RloginHandshake{"a", "b", "vt100", 0},
       false, "", 0, 0},
      {"empty fields", "\0\0\0\0x"s, RloginHandshake{}, false, "x", 0, 0},
      {"fields of the longest length", "\0"s + std::string(256, 'c') + "\0"s +
           std::string(256, 's') + "\0"s + std::string(256, 't') + "\0"s,
       RloginHandshake{std::string(256, 'c'), std::string(256, 's'), std::string(256, 't'), 0},
       false, "", 0, 0},
      {"a field too long", "\0"s + std::string(257, 'c') + "\0b\0t\0"s, std::nullopt, true, "", 0,
       0},
      {"the last field too long", "\0a\0b\0"s + std::string(300, 't'), std::nullopt, true, "", 0,
       0},
      {"no first NUL", "mary\0[ABC]mary\0ansi\0hi"s, std::nullopt, true, "", 0, 0},
      {"no last NUL yet", "\0a\0b\0xterm/9600"s, std::nullopt, false, "", 0, 0},
      {"a window message", kHandshake + Window(24, 80), kMary, false, "", 24, 80},
      {"a window message in the middle of data, then another",
       kHandshake + "ab" + Window(30, 100) + "cd" + Window(50, 132) + "e", kMary, false, "abcde",
       50, 132},
      {"sizes that hold FFh and the mark's letters", kHandshake + Window(0xFF, 0x7373) + "z",
       kMary, false, "z", 0xFF, 0x7373},
      {"FFh bytes that are no window message",
       kHandshake + "\xff" "a\xff\xff" "b\xff\xffs" "c\xff\xff\xf0" "d"s, kMary, false,
       "\xff" "a\xff\xff" "b\xff\xffs" "c\xff\xff\xf0" "d"s, 0, 0},
      {"FFh bytes just before a window message", kHandshake + "\xff\xff" + Window(25, 40),
       kMary, false, "\xff\xff", 25, 40},
  };
  for (const Case& c : cases) {
    for (size_t split = 0; split <= c.stream.size(); ++split) {
      Rlogin r;
      r.raw->Type(c.stream.substr(0, split));
      std::string data = r.Read();
      r.raw->Type(c.stream.substr(split));
      data += r.Read();
      std::string where = std::string(c.what) + ", split at " + std::to_string(split);
      EXPECT_EQ(r.line->Handshake(), c.handshake) << where;
      EXPECT_EQ(r.line->Carrier(), !c.gone) << where;
      EXPECT_EQ(data, c.data) << where;
      EXPECT_EQ(r.line->Rows(), c.rows) << where;
      EXPECT_EQ(r.line->Columns(), c.columns) << where;
      EXPECT_EQ(r.line->WindowTold(), c.rows != 0) << where;
      // The answer goes out once the handshake is whole, and only then.
      EXPECT_EQ(r.Sent(), c.handshake ? "\0"s : ""s) << where;
      EXPECT_EQ(r.asks, c.handshake ? 1 : 0) << where;
    }
  }
}

// The client gets the answer's NUL first, then the question for its window's size, then the
// door's output; before the handshake the door's output waits.
TEST(Rlogin, TheAnswerGoesFirstAndTheWindowIsAskedForAfterIt) {
  Rlogin r;
  EXPECT_FALSE(r.line->OutputRoom());
  r.raw->Type("\0a\0b\0"s);
  EXPECT_FALSE(r.line->ReadHandshake());
  EXPECT_FALSE(r.line->OutputRoom());
  EXPECT_EQ(r.Sent(), "");
  r.raw->Type("ansi\0"s);
  r.raw->capacity = 0;  // the socket's line is full: the answer is held
  EXPECT_TRUE(r.line->ReadHandshake());
  EXPECT_FALSE(r.line->OutputRoom());
  r.line->Flush();
  EXPECT_EQ(r.asks, 0);
  r.raw->capacity = 1024;
  ASSERT_TRUE(r.line->OutputRoom());
  r.line->PutOutput('A');
  r.askGoes = false;  // the system cannot send it yet: tried again at the next flush
  r.line->Flush();
  EXPECT_EQ(r.asks, 0);
  r.askGoes = true;
  r.line->Flush();
  EXPECT_EQ(r.asks, 1);
  EXPECT_EQ(r.sentWhenAsked, "\0A"s);  // after the answer and all that the door put before
  r.line->Flush();
  EXPECT_EQ(r.asks, 1);  // asked once
  // A purge keeps nothing of the door's but leaves the line's answer alone.
  r.raw->received.clear();
  r.line->PutOutput('B');
  r.line->PurgeOutput();
  EXPECT_EQ(r.Sent(), "");
}

// A client that sends no whole handshake in 10 s has no line: the wait wakes for the moment, and
// the line reads nothing more, so that its input does not wake the wait again.
TEST(Rlogin, NoHandshakeInTenSecondsEndsTheLine) {
  Rlogin r;
  r.raw->Type("\0a\0b"s);
  EXPECT_FALSE(r.line->ReadHandshake());
  EXPECT_EQ(r.line->Interest().wakeInMs, RloginLine::kHandshakeMs);
  r.clock.nowMs = RloginLine::kHandshakeMs - 1;
  EXPECT_TRUE(r.line->Carrier());
  EXPECT_EQ(r.line->Interest().wakeInMs, 1);
  r.clock.nowMs = RloginLine::kHandshakeMs;
  r.raw->Type("\0ansi\0hi"s);
  EXPECT_FALSE(r.line->ReadHandshake());
  EXPECT_FALSE(r.line->Carrier());
  EXPECT_EQ(r.Read(), "");
  EXPECT_FALSE(r.line->Interest().input);
  EXPECT_EQ(r.line->Interest().wakeInMs, -1);
  // The door's last words go nowhere, and it does not wait for room for them.
  EXPECT_TRUE(r.line->OutputRoom());
  r.line->PutOutput('x');
  EXPECT_EQ(r.Sent(), "");
  EXPECT_EQ(r.asks, 0);
}

TEST(Rlogin, AHandshakeInTimeNeedsNoWake) {
  Rlogin r;
  r.clock.nowMs = RloginLine::kHandshakeMs - 1;
  r.raw->Type(kHandshake);
  EXPECT_TRUE(r.line->ReadHandshake());
  r.clock.nowMs = 10 * RloginLine::kHandshakeMs;
  EXPECT_TRUE(r.line->Carrier());
  EXPECT_EQ(r.line->Interest().wakeInMs, -1);
}

}  // namespace
