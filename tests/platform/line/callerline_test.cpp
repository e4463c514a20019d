#include "platform/line/callerline.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "fakes/fake_pc.h"
#include "fakes/memory_line.h"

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
  std::string Keys() {
    std::string keys;
    while (line->InputWaiting()) keys += static_cast<char>(line->TakeInput());
    return keys;
  }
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
  EXPECT_TRUE(t.line->InputWaiting());
  EXPECT_EQ(sent - t.raw->input.size(), CallerLine::kReadyLimit);
  EXPECT_FALSE(t.line->Interest().input);  // a wait is not woken by what is already here
  std::string keys;
  while (t.line->InputWaiting()) {
    keys += static_cast<char>(t.line->TakeInput());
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
  EXPECT_EQ(t.raw->received, "\r\xc3\xa9\x1b[6n\r\x1b[K");
  EXPECT_EQ(platform::CharsetFromReport(2), Charset::kUtf8);
  EXPECT_EQ(platform::CharsetFromReport(3), Charset::kCp437);
  EXPECT_EQ(platform::CharsetFromReport(std::nullopt), Charset::kCp437);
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
