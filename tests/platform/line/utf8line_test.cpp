#include "platform/line/utf8line.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fakes/memory_line.h"

namespace {

using namespace std::string_literals;
using platform::Utf8Line;

struct Utf8 {
  fakes::MemoryLine* raw;
  std::unique_ptr<Utf8Line> line;
  Utf8() {
    auto memory = std::make_unique<fakes::MemoryLine>();
    raw = memory.get();
    line = std::make_unique<Utf8Line>(std::move(memory));
  }
  std::string Send(const std::string& bytes) {
    for (char c : bytes) {
      EXPECT_TRUE(line->OutputRoom());
      line->PutOutput(static_cast<uint8_t>(c));
    }
    return fakes::TakeSent(*line, *raw);
  }
  std::string Read() { return fakes::ReadAll(*line); }
};

TEST(Utf8, TheDoorsCodePageGoesOutAsUtf8) {
  struct Case {
    std::string door, sent;
  } cases[] = {
      {"\xc9\xcd\xbb\xba\xc8\xbc"s, "╔═╗║╚╝"s},  // double box
      {"\xda\xc4\xbf\xb3\xc0\xd9"s, "┌─┐│└┘"s},  // single box
      {"\xb0\xb1\xb2\xdb\xdc\xdf"s, "░▒▓█▄▀"s},  // shades and blocks
      {"\x82t\x82 \x9c\xe1\xf8"s, "été £ß°"s},
      // ASCII and the controls a terminal acts on pass as they are, 7Fh too.
      {"Q\r\n\x0c\x07\x08\x09\x0b\x7f"s + '\0', "Q\r\n\x0c\x07\x08\x09\x0b\x7f"s + '\0'},
      // The other codes below 20h are the symbols the door shows: suits, arrows, triangles.
      {"\x03\x04\x05\x06 \x18\x19\x1a \x10\x11\x1e\x1f \x01\x0e\x1c"s, "♥♦♣♠ ↑↓→ ►◄▲▼ ☺♫∟"s},
      // Escape sequences whole; what follows one is text again.
      {"\x1b[1;33;44m\xdb\x1b[2J\x1b[12;40H\xb0"s, "\x1b[1;33;44m█\x1b[2J\x1b[12;40H░"s},
      {"\x1b[0m\x1b"
       "7\xcd"s,
       "\x1b[0m\x1b"
       "7═"s},
      // A byte that cannot belong to a sequence ends it and is text.
      {"\x1b[1\xdb"s, "\x1b[1█"s},
      {"\x1b\xdb"s, "\x1b█"s},
  };
  for (const Case& c : cases) {
    Utf8 u;
    EXPECT_EQ(u.Send(c.door), c.sent) << c.sent;
  }
}

TEST(Utf8, TheCallersUtf8ComesInAsTheCodePage) {
  struct Case {
    std::vector<std::string> reads;
    std::string door;
  } cases[] = {
      {{"╔═╗ ░▒▓ é£"s}, "\xc9\xcd\xbb \xb0\xb1\xb2 \x82\x9c"s},
      {{"plain\r\x1b[A\x1b"s}, "plain\r\x1b[A\x1b"s},
      // Characters the code page lacks, and its symbols for control codes, are dropped.
      {{"a€b♥c→d←e☺f"s}, "abcdef"s},
      // Malformed UTF-8 is dropped: a cut character, stray continuations, overlong forms,
      // surrogates, bytes that never occur.
      {{"\xc3"
        "A\x80\xbf"
        "B"s},
       "AB"s},
      {{"\xc0\x81\xc1\xbf\xe0\x80\x80\xf0\x80\x80\x80"
        "C"s},
       "C"s},
      {{"\xed\xa0\x80\xf5\x80\x80\x80\xff\xfe"
        "D"s},
       "D"s},
      {{"\xf4\x90\x80\x80"
        "E"s},
       "E"s},
      // Split across reads.
      {{"\xe2"s, "\x95"s, "\x94"s, "\xc3"s, "\xa9"s}, "\xc9\x82"s},
  };
  for (const Case& c : cases) {
    Utf8 u;
    std::string got;
    for (const std::string& read : c.reads) {
      u.raw->Type(read);
      got += u.Read();
    }
    EXPECT_EQ(got, c.door) << c.reads[0];
  }
}

TEST(Utf8, AGlyphWaitsWholeForRoomAndHoldsTheSenderBack) {
  Utf8 u;
  u.raw->capacity = 2;
  ASSERT_TRUE(u.line->OutputRoom());
  u.line->PutOutput(0xC9);  // three bytes, room for two
  EXPECT_EQ(u.raw->buffered.size(), 2u);
  EXPECT_FALSE(u.line->OutputRoom());
  u.line->Flush();
  EXPECT_TRUE(u.line->OutputRoom());
  u.line->PutOutput('x');
  u.line->Flush();
  EXPECT_EQ(u.raw->received, "╔x");
}

// A purge drops glyphs whole: one that has begun to go out is finished, one that has not goes,
// with the rest of the door's output that has not gone out.
TEST(Utf8, APurgeDropsGlyphsWholeAndFinishesOneThatHasBegun) {
  struct Case {
    size_t capacity;    // bytes the line below takes
    size_t flushLimit;  // of them, written before the purge
    std::string after;  // what the caller has, "x" sent after the purge
  } cases[] = {
      {1024, 0, "x"},   // the glyph and "A" wait in the line below: both go
      {1024, 1, "╔x"},  // the glyph's first byte went out: its other two follow, "A" goes
      {1, 0, "x"},      // its first byte waits below, the other two here: all three go
      {1, 1, "╔x"},     // its first byte went out, the other two wait here and follow
  };
  for (const Case& c : cases) {
    Utf8 u;
    u.raw->capacity = c.capacity;
    u.raw->flushLimit = c.flushLimit;
    u.line->PutOutput(0xC9);  // three bytes in UTF-8
    if (u.line->OutputRoom()) u.line->PutOutput('A');
    u.raw->Flush();
    u.line->PurgeOutput();
    u.raw->capacity = 1024;
    u.raw->flushLimit = SIZE_MAX;
    EXPECT_EQ(u.Send("x"), c.after) << c.capacity << " " << c.flushLimit;
  }
}

}  // namespace
