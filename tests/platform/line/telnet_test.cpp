#include "platform/line/telnet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fakes/memory_line.h"

namespace {

using namespace std::string_literals;
using platform::TelnetLine;

// The door's offers at the start: WILL ECHO, WILL SUPPRESS-GO-AHEAD, DO SUPPRESS-GO-AHEAD,
// DO TERMINAL-TYPE, DO NAWS.
const std::string kOffers = "\xff\xfb\x01\xff\xfb\x03\xff\xfd\x03\xff\xfd\x18\xff\xfd\x1f";

struct Telnet {
  fakes::MemoryLine* raw;
  std::unique_ptr<TelnetLine> line;
  Telnet() {
    auto memory = std::make_unique<fakes::MemoryLine>();
    raw = memory.get();
    line = std::make_unique<TelnetLine>(std::move(memory));
  }
  std::string Read() { return fakes::ReadAll(*line); }
  // What went to the client since the last call.
  std::string Sent() { return fakes::TakeSent(*line, *raw); }
};

TEST(Telnet, TheOffersGoOutFirst) {
  Telnet t;
  t.line->PutOutput('A');
  EXPECT_EQ(t.Sent(), kOffers + "A");
}

TEST(Telnet, InputFilteredWithTheAnswersItCalledFor) {
  struct Case {
    std::vector<std::string> reads;  // the client's bytes, one read at a time
    std::string data;                // what the door reads
    std::string answers;             // what goes back to the client
  } cases[] = {
      {{"ab\xff\xff"
        "c"s},
       "ab\xff"
       "c"s,
       ""s},
      // The client's agreements to the door's offers need no answer.
      {{"\xff\xfd\x01\xff\xfd\x03\xff\xfb\x03x"s}, "x"s, ""s},
      // Offers of other options are refused, and so are requests for them (the door's own
      // terminal type and window size included).
      {{"\xff\xfb\x20\xff\xfb\x27y"s}, "y"s, "\xff\xfe\x20\xff\xfe\x27"s},
      {{"\xff\xfd\x18\xff\xfd\x1f"s}, ""s, "\xff\xfc\x18\xff\xfc\x1f"s},
      {{"\xff\xfc\x20\xff\xfe\x18"s}, ""s, ""s},
      // CHARSET was not offered: the client's request for it is refused.
      {{"\xff\xfd\x2a"s}, ""s, "\xff\xfc\x2a"s},
      // A refusal of what is in force is acknowledged once.
      {{"\xff\xfe\x01\xff\xfe\x01"s}, ""s, "\xff\xfc\x01"s},
      {{"\xff\xfc\x03"s}, ""s, "\xff\xfe\x03"s},
      // Subnegotiations, with an escaped FFh inside, and other commands are taken out.
      {{"\xff\xfa\x18\x00VT100\xff\xf0z"s}, "z"s, ""s},
      {{"\xff\xfa\x18\xff\xff\xf0\xff\xf0q"s}, "q"s, ""s},
      // The longest subnegotiation taken is still taken out whole; one that is never closed
      // takes no more than that, and the caller's keys come through after it.
      {{"\xff\xfa"s + std::string(TelnetLine::kMaxSubnegotiation, 'x') + "\xff\xf0z"s},
       "z"s,
       ""s},
      {{"\xff\xfa"s + std::string(TelnetLine::kMaxSubnegotiation, 'x'), "hi"s}, "hi"s, ""s},
      {{"a\xff\xf1"
        "b\xff\xf6"s},
       "ab"s,
       ""s},
      // The client's end of line, CR NUL or CR LF, is one CR; a bare CR stays.
      {{"1\r\0"
        "2\r\n"
        "3\r\r\n"
        "4\rx"s},
       "1\r2\r3\r\r4\rx"s,
       ""s},
      // Split across reads at every point.
      {{"\xff"s, "\xfb"s, "\x20"s, "y"s}, "y"s, "\xff\xfe\x20"s},
      {{"\xff\xfa"s, "\x18\x00V"s, "T\xff"s, "\xf0"s, "z"s}, "z"s, ""s},
      {{"\xff"s, "\xff"s}, "\xff"s, ""s},
      {{"\r"s, "\n"s, "k"s}, "\rk"s, ""s},
      {{"\r"s, "\0"s}, "\r"s, ""s},
  };
  for (const Case& c : cases) {
    Telnet t;
    t.Sent();
    std::string data;
    for (const std::string& read : c.reads) {
      t.raw->Type(read);
      data += t.Read();
    }
    EXPECT_EQ(data, c.data) << c.reads[0];
    EXPECT_EQ(t.Sent(), c.answers) << c.reads[0];
  }
}

TEST(Telnet, DataFfIsDoubledEvenWhenTheLineFillsBetweenTheTwo) {
  Telnet t;
  t.Sent();
  t.line->PutOutput('A');
  t.line->PutOutput(0xFF);
  t.line->PutOutput('B');
  EXPECT_EQ(t.Sent(),
            "A\xff\xff"
            "B");

  t.raw->capacity = 1;  // room for the first FFh only
  ASSERT_TRUE(t.line->OutputRoom());
  t.line->PutOutput(0xFF);
  EXPECT_FALSE(t.line->OutputRoom());  // the second one waits, and the sender with it
  t.raw->Flush();
  EXPECT_FALSE(t.line->OutputRoom());  // now the second one fills the line
  t.raw->Flush();
  EXPECT_TRUE(t.line->OutputRoom());
  t.line->PutOutput('C');
  EXPECT_EQ(t.Sent(),
            "\xff\xff"
            "C");
}

// A purge drops the door's data that has not gone out, never half of a doubled FFh, and keeps
// the answers to the client's negotiations.
TEST(Telnet, APurgeKeepsTheAnswersAndNeverPartsAnFfFromItsDouble) {
  const std::string wontTerminalType = "\xff\xfc\x18";
  {  // the first FFh has gone out: its double follows; "A" and "B" go
    Telnet t;
    t.Sent();
    t.raw->flushLimit = 1;
    t.line->PutOutput(0xFF);
    t.line->PutOutput('A');
    t.raw->Type("\xff\xfd\x18");  // DO TERMINAL-TYPE, refused
    t.Read();
    t.line->PutOutput('B');
    EXPECT_EQ(t.Sent(), "\xff");
    t.line->PurgeOutput();
    t.raw->flushLimit = SIZE_MAX;
    t.line->PutOutput('C');
    EXPECT_EQ(t.Sent(), "\xff" + wontTerminalType + "C");
  }
  {  // the first FFh waits in the line, its double and the answer here: both halves go
    Telnet t;
    t.Sent();
    t.raw->capacity = 1;
    t.line->PutOutput(0xFF);
    t.raw->Type("\xff\xfd\x18");
    t.Read();
    EXPECT_FALSE(t.line->PurgeOutput());
    t.raw->capacity = 1024;
    ASSERT_TRUE(t.line->OutputRoom());
    t.line->PutOutput('C');
    EXPECT_EQ(t.Sent(), wontTerminalType + "C");
  }
}

TEST(Telnet, CarrierAndSpeedAreTheLinesOwn) {
  Telnet t;
  t.line->SetSpeed(2400);
  EXPECT_EQ(t.raw->speeds, std::vector<uint32_t>{2400});
  EXPECT_TRUE(t.line->Carrier());
  t.raw->carrier = false;
  EXPECT_FALSE(t.line->Carrier());
}

}  // namespace

namespace {

// The client's side of a negotiation: what the door sent since the last look, with the
// client's scripted answers typed back.
struct Negotiation : Telnet {
  Negotiation() { Sent(); }
  std::string Says(const std::string& bytes) {
    raw->Type(bytes);
    Read();
    return Sent();
  }
};

const std::string kSendTerminalType = "\xff\xfa\x18\x01\xff\xf0";
std::string TerminalTypeIs(const std::string& name) {
  return "\xff\xfa\x18\x00"s + name + "\xff\xf0";
}

TEST(TelnetNegotiation, AClientThatAnswersEverything) {
  using Progress = TelnetLine::Progress;
  Negotiation t;
  EXPECT_EQ(t.line->Answered(TelnetLine::kCharset), Progress::kNotAsked);
  t.line->AskCharset();
  EXPECT_EQ(t.Sent(), "\xff\xfb\x2a");
  EXPECT_EQ(t.Says("\xff\xfb\x18"), kSendTerminalType);
  EXPECT_EQ(t.Says("\xff\xfb\x1f\xff\xfa\x1f\x00\x84\x00\x2b\xff\xf0"s), "");
  EXPECT_EQ(t.Says("\xff\xfd\x2a"), "\xff\xfa\x2a\x01;UTF-8;CP437\xff\xf0");
  EXPECT_EQ(t.line->Answered(TelnetLine::kCharset), Progress::kTalking);
  EXPECT_EQ(t.Says(TerminalTypeIs("xterm-256color")), kSendTerminalType);
  EXPECT_EQ(t.line->Answered(TelnetLine::kTerminalType), Progress::kTalking);
  EXPECT_EQ(t.Says(TerminalTypeIs("XTERM-256COLOR")), "");  // the same again: the list's end
  EXPECT_EQ(t.Says("\xff\xfa\x2a\x02utf-8\xff\xf0"), "");
  EXPECT_EQ(t.line->TerminalNames(), std::vector<std::string>{"XTERM-256COLOR"});
  EXPECT_EQ(t.line->Columns(), 132);
  EXPECT_EQ(t.line->Rows(), 43);
  EXPECT_EQ(t.line->AgreedCharset(), platform::Charset::kUtf8);
  for (uint8_t option : {TelnetLine::kTerminalType, TelnetLine::kWindowSize, TelnetLine::kCharset})
    EXPECT_EQ(t.line->Answered(option), Progress::kDone) << int(option);
  EXPECT_EQ(t.Read(), "");
}

TEST(TelnetNegotiation, AClientThatRefusesEverythingIsNotAnswered) {
  Negotiation t;
  t.line->AskCharset();
  t.Sent();
  EXPECT_EQ(t.Says("\xff\xfc\x18\xff\xfc\x1f\xff\xfe\x2a"), "");
  for (uint8_t option : {TelnetLine::kTerminalType, TelnetLine::kWindowSize, TelnetLine::kCharset})
    EXPECT_EQ(t.line->Answered(option), TelnetLine::Progress::kDone) << int(option);
  EXPECT_TRUE(t.line->TerminalNames().empty());
  EXPECT_EQ(t.line->Columns(), 0);
  EXPECT_EQ(t.line->AgreedCharset(), std::nullopt);
  // Withdrawn after agreeing: acknowledged once, and what it told stays.
  Negotiation u;
  u.Says("\xff\xfb\x1f\xff\xfa\x1f\x00\x50\x00\x19\xff\xf0"s);
  EXPECT_EQ(u.Says("\xff\xfc\x1f\xff\xfc\x1f"), "\xff\xfe\x1f");
  EXPECT_EQ(u.line->Columns(), 80);
}

TEST(TelnetNegotiation, NamesAreAskedForUntilOneComesAgainOrTheBound) {
  struct Case {
    std::vector<std::string> given;  // what the client gives, one name per SEND
    std::vector<std::string> kept;
  };
  std::vector<std::string> many;
  for (size_t i = 0; i < TelnetLine::kMaxTerminalNames + 2; ++i) many.push_back("T" + std::to_string(i));
  const Case cases[] = {
      {{"MUDCLIENT", "ANSI", "MTTS 137", "MTTS 137"}, {"MUDCLIENT", "ANSI", "MTTS 137"}},
      {{"A", "B", "A"}, {"A", "B"}},  // round again to the first
      {{"VT100", ""}, {"VT100"}},     // an empty name ends it too
      {{std::string(50, 'x'), "y", "y"}, {std::string(TelnetLine::kMaxNameLength, 'X'), "Y"}},
      {many, {many.begin(), many.begin() + TelnetLine::kMaxTerminalNames}},
  };
  for (const Case& c : cases) {
    Negotiation t;
    ASSERT_EQ(t.Says("\xff\xfb\x18"), kSendTerminalType);
    size_t sends = 1, given = 0;
    while (given < c.given.size() && t.line->Answered(TelnetLine::kTerminalType) ==
                                         TelnetLine::Progress::kTalking) {
      std::string next = t.Says(TerminalTypeIs(c.given[given++]));
      if (next == kSendTerminalType) ++sends;
    }
    EXPECT_EQ(t.line->TerminalNames(), c.kept) << c.given[0];
    EXPECT_EQ(t.line->Answered(TelnetLine::kTerminalType), TelnetLine::Progress::kDone);
    EXPECT_EQ(sends, std::min(c.kept.size() + 1, TelnetLine::kMaxTerminalNames)) << c.given[1];
  }
}

TEST(TelnetNegotiation, WindowSizeWithItsFfBytesDoubled) {
  struct Case {
    std::string bytes;  // after IAC SB NAWS, up to IAC SE
    int columns, rows;
  };
  const Case cases[] = {
      {"\x00\x50\x00\x19"s, 80, 25},
      {"\x00\xff\xff\x00\x18"s, 255, 24},
      {"\xff\xff\xff\xff\x01\x00"s, 65535, 256},
      {"\x00\x50\x00"s, 0, 0},          // short: not a size
      {"\x00\x50\x00\x19\x00"s, 0, 0},  // long: neither
  };
  for (const Case& c : cases) {
    Negotiation t;
    t.Says("\xff\xfb\x1f\xff\xfa\x1f"s + c.bytes + "\xff\xf0" + "k");
    EXPECT_EQ(t.line->Columns(), c.columns);
    EXPECT_EQ(t.line->Rows(), c.rows);
  }
  Negotiation quiet;  // a size from a client that never said WILL NAWS is not taken
  quiet.Says("\xff\xfa\x1f\x00\x50\x00\x19\xff\xf0"s);
  EXPECT_EQ(quiet.line->Columns(), 0);
}

TEST(TelnetNegotiation, CharsetAnswers) {
  struct Case {
    std::string answer;  // after IAC SB CHARSET
    std::optional<platform::Charset> agreed;
    std::string reply;
  };
  const Case cases[] = {
      {"\x02UTF-8"s, platform::Charset::kUtf8, ""},
      {"\x02" "CP437"s, platform::Charset::kCp437, ""},
      {"\x02ibm437"s, platform::Charset::kCp437, ""},
      {"\x02KOI8-R"s, std::nullopt, ""},  // not one the door asked for
      {"\x03"s, std::nullopt, ""},
      {"\x04\x01"s, std::nullopt, "\xff\xfa\x2a\x05\xff\xf0"s},  // a translation table: declined
  };
  for (const Case& c : cases) {
    Negotiation t;
    t.line->AskCharset();
    t.Sent();
    t.Says("\xff\xfd\x2a");
    EXPECT_EQ(t.Says("\xff\xfa\x2a"s + c.answer + "\xff\xf0"), c.reply) << c.answer;
    EXPECT_EQ(t.line->AgreedCharset(), c.agreed) << c.answer;
    EXPECT_EQ(t.line->Answered(TelnetLine::kCharset), TelnetLine::Progress::kDone);
  }
  // The client's own request is turned down, and does not end the door's.
  Negotiation t;
  t.line->AskCharset();
  t.Sent();
  t.Says("\xff\xfd\x2a");
  EXPECT_EQ(t.Says("\xff\xfa\x2a\x01;UTF-8\xff\xf0"), "\xff\xfa\x2a\x03\xff\xf0");
  EXPECT_EQ(t.line->Answered(TelnetLine::kCharset), TelnetLine::Progress::kTalking);
}

}  // namespace
