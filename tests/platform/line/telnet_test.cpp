#include "platform/line/telnet.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fakes/memory_line.h"

namespace {

using namespace std::string_literals;
using platform::TelnetLine;

// The door's offers at the start: WILL ECHO, WILL SUPPRESS-GO-AHEAD, DO SUPPRESS-GO-AHEAD.
const std::string kOffers = "\xff\xfb\x01\xff\xfb\x03\xff\xfd\x03";

struct Telnet {
  fakes::MemoryLine* raw;
  std::unique_ptr<TelnetLine> line;
  Telnet() {
    auto memory = std::make_unique<fakes::MemoryLine>();
    raw = memory.get();
    line = std::make_unique<TelnetLine>(std::move(memory));
  }
  std::string Read() {
    std::string got;
    while (line->InputWaiting()) got += static_cast<char>(line->TakeInput());
    return got;
  }
  // What went to the client since the last call.
  std::string Sent() {
    line->Flush();
    std::string sent = raw->received;
    raw->received.clear();
    return sent;
  }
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
      // Offers of other options are refused, and so are requests for them.
      {{"\xff\xfb\x18\xff\xfb\x1fy"s}, "y"s, "\xff\xfe\x18\xff\xfe\x1f"s},
      {{"\xff\xfd\x18"s}, ""s, "\xff\xfc\x18"s},
      {{"\xff\xfc\x18\xff\xfe\x18"s}, ""s, ""s},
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
      {{"\xff"s, "\xfb"s, "\x18"s, "y"s}, "y"s, "\xff\xfe\x18"s},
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
