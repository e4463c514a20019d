#include "platform/line/callerline.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fakes/fake_pc.h"
#include "fakes/memory_line.h"
#include "platform/line/standinline.h"

namespace {

using namespace std::string_literals;
using platform::CallerLine;
using platform::Charset;

struct Caller {
  fakes::FakeClock clock;
  fakes::MemoryLine* raw;
  std::unique_ptr<CallerLine> line;
  Caller() {
    auto memory = std::make_unique<fakes::MemoryLine>();
    raw = memory.get();
    line = std::make_unique<CallerLine>(std::move(memory), clock);
  }
  // Everything the door can take now.
  std::string Keys() { return fakes::ReadAll(*line); }
};

TEST(CallerLine, ReportsAreTakenOutWhereverTheyArrive) {
  struct Case {
    const char* what;
    std::vector<std::string> reads;  // what arrives, read by read
    std::string keys;                // what the door gets in the end
    std::optional<int> column;       // the last report's column
  };
  const Case cases[] = {
      {"whole", {"\x1b[12;3R"}, "", 3},
      {"between typed keys", {"a\x1b[1;2Rb"}, "ab", 2},
      {"twice", {"\x1b[5;2R", "x\x1b[5;3R"}, "x", 3},
      {"split after ESC", {"7\x1b", "[24;80R8"}, "78", 80},
      {"split in the digits", {"\x1b[2", "4;", "1", "0R"}, "", 10},
      {"cursor key stays", {"\x1b[A\x1b[1;2R"}, "\x1b[A", 2},
      {"not a report", {"\x1b[1;2H\x1b[;1R\x1b[1;R"}, "\x1b[1;2H\x1b[;1R\x1b[1;R", std::nullopt},
      {"too many digits", {"\x1b[12345;1R"}, "\x1b[12345;1R", std::nullopt},
      {"an ESC begins anew", {"\x1b\x1b[3;2R"}, "\x1b", 2},
  };
  for (const Case& c : cases) {
    Caller t;
    std::string keys;
    for (const std::string& read : c.reads) {
      t.raw->Type(read);
      keys += t.Keys();
    }
    t.clock.nowMs += CallerLine::kHoldMs;  // whatever is still held is the caller's by now
    keys += t.Keys();
    EXPECT_EQ(keys, c.keys) << c.what;
    EXPECT_EQ(t.line->TakeReportedColumn(), c.column) << c.what;
    EXPECT_EQ(t.line->TakeReportedColumn(), std::nullopt) << c.what;
  }
}

TEST(CallerLine, OnlyTheStartOfAReportWaitsAndNotLongerThanTheHold) {
  Caller t;
  t.raw->Type("q\x1b[3");
  EXPECT_EQ(t.Keys(), "q");  // a typed key ahead of it is not held back
  EXPECT_EQ(t.line->Interest().wakeInMs, CallerLine::kHoldMs);
  t.clock.nowMs += CallerLine::kHoldMs - 1;
  EXPECT_EQ(t.Keys(), "");
  EXPECT_EQ(t.line->Interest().wakeInMs, 1);
  t.clock.nowMs += 1;
  EXPECT_EQ(t.Keys(), "\x1b[3");
  EXPECT_EQ(t.line->Interest().wakeInMs, -1);
}

// A caller who sends faster than the door reads is held back by the line below: no more than
// the bound is taken off it, a report in the flood is still taken out once it is reached, and
// every typed byte reaches the door in order.
TEST(CallerLine, AFloodStaysInTheLineBelow) {
  Caller t;
  std::string flood;
  for (size_t i = 0; i < 10 * CallerLine::kReadyLimit; ++i)
    flood += static_cast<char>('a' + i % 26);
  t.raw->Type(flood + "\x1b[1;2R" + flood);
  const size_t sent = t.raw->input.size();
  EXPECT_TRUE(t.line->ByteReady());
  EXPECT_EQ(sent - t.raw->input.size(), CallerLine::kReadyLimit);
  EXPECT_FALSE(t.line->Interest().input);  // a wait is not woken by what is already here
  std::string keys;
  while (t.line->ByteReady()) {
    keys += static_cast<char>(t.line->TakeByte());
    // What was taken off the line and not yet read: the bound, and the report's 8 bytes.
    ASSERT_LE(sent - t.raw->input.size() - keys.size(), CallerLine::kReadyLimit + 8);
  }
  EXPECT_EQ(keys, flood + flood);
  EXPECT_EQ(t.line->TakeReportedColumn(), 2);
}

// A report that another reader of the line took out (the machine's devices read it before
// the start-up looks) ends the wait for it at once, while the probe is out and only then.
TEST(CallerLine, AReportTakenOutWhileTheProbeIsOutEndsTheWait) {
  Caller t;
  t.line->SendProbe();
  EXPECT_EQ(t.line->Interest().wakeInMs, -1);
  t.raw->Type("\x1b[1;2R");
  t.line->Pump();
  EXPECT_EQ(t.line->Interest().wakeInMs, 0);
  EXPECT_EQ(t.line->TakeReportedColumn(), 2);
  EXPECT_EQ(t.line->Interest().wakeInMs, -1);
  t.line->EraseProbe();
  t.raw->Type("\x1b[1;3R");  // a late one, which nobody takes: no wait is cut short
  t.line->Pump();
  EXPECT_EQ(t.line->Interest().wakeInMs, -1);
}

TEST(CallerLine, ProbeAndErasureAndTheCharsetChosen) {
  Caller t;
  t.line->SendProbe();
  t.line->EraseProbe();
  EXPECT_EQ(t.raw->received, "\r\xc3\xa9\x04\x1b[6n\r\x1b[K");
  EXPECT_EQ(t.raw->received.find('\x05'), std::string::npos);  // never ENQ
  struct Case {
    std::optional<int> column;
    Charset charset;
    bool lowGlyphs;
  };
  const Case cases[] = {{2, Charset::kUtf8, true},
                        {3, Charset::kCp437, false},
                        {4, Charset::kCp437, true},
                        {std::nullopt, Charset::kCp437, true}};
  for (const Case& c : cases) {
    EXPECT_EQ(platform::CharsetFromReport(c.column), c.charset) << c.column.value_or(0);
    EXPECT_EQ(platform::LowGlyphsFromReport(c.column), c.lowGlyphs) << c.column.value_or(0);
  }
}

// On a slow line the rest of a report is held for as long as its bytes take (ten bits each),
// and the probe waits for its bytes to go out and the answer's to come back.
TEST(CallerLine, TheWaitsGrowWithTheLinesSpeed) {
  struct Case {
    uint32_t speed;
    int holdMs, probeMs;
  };
  // 12 report bytes; the probe's 8 bytes and the report's 12.
  const Case cases[] = {{0, 50, 400}, {300, 450, 1067}, {1200, 150, 567}, {2400, 100, 484},
                        {19200, 57, 411}};
  for (const Case& c : cases) {
    Caller t;
    t.line->ExpectSpeed(c.speed);
    EXPECT_EQ(t.line->HoldMs(), c.holdMs) << c.speed;
    EXPECT_EQ(t.line->ProbeMs(), c.probeMs) << c.speed;
  }
  // The port's speed setting tells it too; a report at 300 bps, a byte every 34 ms, is whole.
  Caller t;
  t.line->SetSpeed(300);
  EXPECT_EQ(t.raw->speeds, std::vector<uint32_t>{300});
  std::string keys;
  for (char c : "x\x1b[25;80Ry"s) {
    t.raw->Type(std::string(1, c));
    keys += t.Keys();
    t.clock.nowMs += 34;
  }
  EXPECT_EQ(keys, "xy");
  EXPECT_EQ(t.line->TakeReportedColumn(), 80);
}

// A terminal that takes the symbols below 20h for controls gets printable stand-ins, ENQ
// above all; controls, escape sequences and code page 437's upper half pass as they are, and
// so does the caller's input.
TEST(CallerLine, StandInsForATerminalWithoutTheLowGlyphs) {
  Caller t;
  t.line->UseStandIns();
  const std::string out = "\x03\x04\x05\x06 \x1b[0;31m\r\n\b\t\a\f\x10\x1e\xdb\x7f"s;
  for (char c : out) t.line->PutOutput(static_cast<uint8_t>(c));
  t.line->Flush();
  EXPECT_EQ(t.raw->received, "hdcs \x1b[0;31m\r\n\b\t\a\f>^\xdb\x7f");
  for (int b = 1; b < 0x20; ++b) {
    uint8_t in = static_cast<uint8_t>(b);
    bool control = b == 0x1b || (b >= 0x07 && b <= 0x0d);
    EXPECT_EQ(platform::StandIn(in) == in, control) << b;
    if (!control) {
      EXPECT_GE(platform::StandIn(in), 0x21) << b;
    }
  }
  t.raw->Type("\x03\x0b");
  EXPECT_EQ(t.Keys(), "\x03\x0b");
}

TEST(CallerLine, Utf8OnlyOnceChosenAndCp437BytesPassUntouchedBefore) {
  Caller t;
  t.line->PutOutput(0xC4);
  t.line->Flush();
  EXPECT_EQ(t.raw->received, "\xc4");
  t.line->UseUtf8();
  t.line->PutOutput(0xC4);
  t.line->Flush();
  EXPECT_EQ(t.raw->received, "\xc4\xe2\x94\x80");  // the box line's glyph, U+2500
  t.raw->Type("\xc3\xa9\x1b[2;2R");
  EXPECT_EQ(t.Keys(), "\x82");  // e acute is code page 437's 82h
  EXPECT_EQ(t.line->TakeReportedColumn(), 2);
}

}  // namespace
