#include "platform/line/terminalfinder.h"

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
using platform::TelnetLine;
using platform::TerminalFinder;

// How the far end answers: its telnet client (or none on the line) and its terminal.
struct Client {
  bool telnet = true;      // a telnet layer on the line
  bool negotiates = true;  // the client answers the door's options
  bool refuses = false;    // ... each with WONT or DONT
  std::string charset{};     // CHARSET ACCEPTED with this; empty: REJECTED
  std::optional<int> column{};  // the terminal's cursor report; none: it never answers
};

struct Outcome {
  platform::CallerTerminal found;
  std::string sent;    // all that went to the client
  int64_t tookMs = 0;  // on the fake clock, the client answering at once
};

// The client answers each of the door's words as soon as the door has flushed it.
Outcome Find(const Client& client, bool ansi = true, Charset forced = Charset::kAuto) {
  fakes::FakeClock clock;
  auto memory = std::make_unique<fakes::MemoryLine>();
  fakes::MemoryLine* raw = memory.get();
  std::unique_ptr<platform::Line> inner = std::move(memory);
  TelnetLine* telnet = nullptr;
  if (client.telnet) {
    auto t = std::make_unique<TelnetLine>(std::move(inner));
    telnet = t.get();
    inner = std::move(t);
  }
  CallerLine line(std::move(inner), clock);
  TerminalFinder finder(line, telnet, clock, ansi, forced);
  Outcome run;
  size_t seen = 0;
  for (int waitMs; (waitMs = finder.Step()) >= 0;) {
    line.Flush();
    std::string fresh = raw->received.substr(seen);
    seen = raw->received.size();
    auto saw = [&](const std::string& bytes) { return fresh.find(bytes) != std::string::npos; };
    std::string answer;
    if (client.negotiates) {
      if (saw("\xff\xfd\x18")) answer += client.refuses ? "\xff\xfc\x18" : "\xff\xfb\x18";
      if (saw("\xff\xfd\x1f"))
        answer += client.refuses ? "\xff\xfc\x1f"s : "\xff\xfb\x1f\xff\xfa\x1f\x00\x3c\x00\x14\xff\xf0"s;
      if (saw("\xff\xfb\x2a")) answer += client.refuses ? "\xff\xfe\x2a" : "\xff\xfd\x2a";
      if (saw("\xff\xfa\x18\x01\xff\xf0")) answer += "\xff\xfa\x18\x00VT100\xff\xf0"s;
      if (saw("\xff\xfa\x2a\x01"))
        answer += client.charset.empty() ? "\xff\xfa\x2a\x03\xff\xf0"
                                         : "\xff\xfa\x2a\x02" + client.charset + "\xff\xf0";
    }
    if (client.column && saw("\x1b[6n")) answer += "\x1b[1;" + std::to_string(*client.column) + "R";
    if (answer.empty()) {
      clock.nowMs += waitMs;
    } else {
      raw->Type(answer);
    }
  }
  line.Flush();
  run.found = finder.Found();
  run.sent = raw->received;
  run.tookMs = clock.nowMs;
  return run;
}

bool Probed(const Outcome& run) {
  return run.sent.find("\x1b[6n") != std::string::npos;
}

TEST(TerminalFinder, WhatEachKindOfClientCostsAndWhatDecides) {
  struct Case {
    const char* what;
    Client client;
    Charset charset;
    std::string how;
    bool probed;
    int64_t tookMs;
  };
  const Case cases[] = {
      {"answers all, UTF-8", {.charset = "UTF-8"}, Charset::kUtf8, "telnet", false, 0},
      {"answers all, code page 437", {.charset = "IBM437"}, Charset::kCp437, "telnet", false, 0},
      {"rejects the sets, UTF-8 terminal", {.column = 2}, Charset::kUtf8, "probed", true, 0},
      {"refuses every option", {.refuses = true, .column = 3}, Charset::kCp437, "probed", true, 0},
      {"refuses, no report", {.refuses = true}, Charset::kCp437, "no report", true,
       CallerLine::kProbeMs},
      // A client that says nothing to telnet but whose terminal answers: one that agreed to
      // everything with the BBS before.
      {"ignores telnet", {.negotiates = false, .column = 2}, Charset::kUtf8, "probed", true,
       TerminalFinder::kCharsetMs},
      {"never answers", {.negotiates = false}, Charset::kCp437, "no report", true,
       TerminalFinder::kTelnetMs},
      {"no telnet", {.telnet = false, .column = 2}, Charset::kUtf8, "probed", true, 0},
  };
  static_assert(TerminalFinder::kCharsetMs + CallerLine::kProbeMs <= TerminalFinder::kTelnetMs);
  for (const Case& c : cases) {
    Outcome run = Find(c.client);
    EXPECT_EQ(run.found.charset, c.charset) << c.what;
    EXPECT_EQ(run.found.how, c.how) << c.what;
    EXPECT_EQ(Probed(run), c.probed) << c.what;
    EXPECT_EQ(run.tookMs, c.tookMs) << c.what;
    // What was written for the probe is erased.
    EXPECT_EQ(run.sent.find("\r\x1b[K") != std::string::npos, c.probed) << c.what;
    bool told = c.client.telnet && c.client.negotiates && !c.client.refuses;
    EXPECT_EQ(run.found.name, told ? "VT100" : "") << c.what;
    EXPECT_EQ(run.found.columns, told ? 60 : 0) << c.what;
    EXPECT_EQ(run.found.rows, told ? 20 : 0) << c.what;
  }
}

TEST(TerminalFinder, ForcedOrWithoutAnsiNeitherCharsetNorProbe) {
  // A forced set waits for no telnet answer, from a client that answers or one that never does.
  for (Charset forced : {Charset::kUtf8, Charset::kCp437}) {
    for (bool negotiates : {true, false}) {
      Outcome run = Find({.negotiates = negotiates, .column = 2}, true, forced);
      EXPECT_EQ(run.found.charset, forced);
      EXPECT_EQ(run.found.how, "forced");
      EXPECT_FALSE(Probed(run));
      EXPECT_EQ(run.sent.find("\xff\xfb\x2a"), std::string::npos);  // no WILL CHARSET
      EXPECT_EQ(run.tookMs, 0);
    }
  }
  Outcome plain = Find({.refuses = true, .column = 2}, false);
  EXPECT_EQ(plain.found.how, "no ANSI");
  EXPECT_EQ(plain.found.charset, Charset::kCp437);
  EXPECT_FALSE(Probed(plain));
  EXPECT_EQ(plain.tookMs, 0);
  // A caller without ANSI whose client agrees to UTF-8 gets it.
  EXPECT_EQ(Find({.charset = "UTF-8"}, false).found.charset, Charset::kUtf8);
}

// What the answer says beyond the character set: whether the terminal draws the glyphs below
// 20h (else the club goes out as its stand-in, never as ENQ), and whether the door paints its
// own black (every ANSI caller but one on a BBS terminal, or one the sysop or the client
// vouched for as code page 437).
TEST(TerminalFinder, GlyphsAndTheDoorsOwnBackground) {
  struct Case {
    const char* what;
    Client client;
    bool ansi;
    Charset forced;
    bool lowGlyphs, ownBackground;
    std::string club;  // what a club (05h) sent afterwards becomes on the line
  };
  const Case cases[] = {
      {"UTF-8 terminal", {.telnet = false, .column = 2}, true, Charset::kAuto, true, true,
       "\xe2\x99\xa3"},
      {"byte terminal without the glyphs", {.telnet = false, .column = 3}, true, Charset::kAuto,
       false, true, "c"},
      {"BBS terminal", {.telnet = false, .column = 4}, true, Charset::kAuto, true, false, "\x05"},
      {"no report", {.telnet = false}, true, Charset::kAuto, true, false, "\x05"},
      {"client agrees to IBM437", {.charset = "IBM437"}, true, Charset::kAuto, true, false,
       "\x05"},
      {"forced code page 437", {.telnet = false, .column = 3}, true, Charset::kCp437, true, false,
       "\x05"},
      {"forced UTF-8", {.telnet = false, .column = 3}, true, Charset::kUtf8, true, true,
       "\xe2\x99\xa3"},
      {"no ANSI, UTF-8 client", {.charset = "UTF-8"}, false, Charset::kAuto, true, false,
       "\xe2\x99\xa3"},
  };
  for (const Case& c : cases) {
    fakes::FakeClock clock;
    auto memory = std::make_unique<fakes::MemoryLine>();
    fakes::MemoryLine* raw = memory.get();
    Outcome run = Find(c.client, c.ansi, c.forced);
    EXPECT_EQ(run.found.lowGlyphs, c.lowGlyphs) << c.what;
    EXPECT_EQ(run.found.ownBackground, c.ownBackground) << c.what;
    // The line as the finder left it serves the club so.
    CallerLine line(std::move(memory), clock);
    if (run.found.charset == Charset::kUtf8) line.UseUtf8();
    if (!run.found.lowGlyphs) line.UseStandIns();
    line.PutOutput(0x05);
    line.Flush();
    EXPECT_EQ(raw->received, c.club) << c.what;
  }
}

// A UTF-8 terminal on a slow line: the probe takes its time to go out, and the report's bytes
// come a byte time apart. The speed the BBS tells lets the probe wait long enough, and nothing
// of the report reaches the door as keys; untold, a 300 bps line's report comes too late.
TEST(TerminalFinder, ASlowLineIsWaitedFor) {
  for (uint32_t speed : {300u, 1200u, 2400u}) {
    for (bool told : {true, false}) {
      if (!told && speed != 300) continue;
      fakes::FakeClock clock;
      auto memory = std::make_unique<fakes::MemoryLine>();
      fakes::MemoryLine* raw = memory.get();
      CallerLine line(std::move(memory), clock);
      TerminalFinder finder(line, nullptr, clock, true, Charset::kAuto, told ? speed : 0);
      const int64_t byteMs = 10'000 / speed + 1;
      const std::string report = "\x1b[25;2R";
      int64_t arrives = -1;  // when the report's first byte arrives
      size_t given = 0;
      for (int waitMs; (waitMs = finder.Step()) >= 0;) {
        line.Flush();
        if (arrives < 0 && raw->received.find("\x1b[6n") != std::string::npos)
          arrives = clock.nowMs + static_cast<int64_t>(raw->received.size()) * byteMs;
        int64_t next = clock.nowMs + waitMs;
        if (arrives >= 0 && given < report.size())
          next = std::min(next, arrives + static_cast<int64_t>(given) * byteMs);
        clock.nowMs = next;
        while (arrives >= 0 && given < report.size() &&
               arrives + static_cast<int64_t>(given) * byteMs <= clock.nowMs)
          raw->Type(report.substr(given++, 1));
      }
      std::string keys = fakes::ReadAll(line);
      EXPECT_EQ(finder.Found().charset, told ? Charset::kUtf8 : Charset::kCp437) << speed;
      EXPECT_EQ(finder.Found().how, told ? "probed" : "no report") << speed;
      if (told) {
        EXPECT_EQ(keys, "") << speed;
      }
    }
  }
}

// An rlogin caller: the handshake's terminal type is the terminal's name, and the window
// message that answers the door's question is waited for as a telnet client's window size is,
// no longer than the telnet's bound, and not at all once the cursor report has come.
TEST(TerminalFinder, AnRloginCallersNameAndWindow) {
  struct Case {
    bool ansi;
    bool window;                // the client answers the question for its window's size
    std::optional<int> column;  // its terminal's cursor report
    int columns, rows;
    int64_t tookMs;
  } cases[] = {
      {true, true, 2, 132, 43, 0},
      {true, false, 4, 0, 0, 0},
      {false, true, std::nullopt, 132, 43, 0},
      {false, false, std::nullopt, 0, 0, TerminalFinder::kTelnetMs},
      {true, false, std::nullopt, 0, 0, TerminalFinder::kTelnetMs},
  };
  for (const Case& c : cases) {
    fakes::FakeClock clock;
    auto memory = std::make_unique<fakes::MemoryLine>();
    fakes::MemoryLine* raw = memory.get();
    bool asked = false;
    auto rlogin = std::make_unique<platform::RloginLine>(std::move(memory), clock, [&asked] {
      asked = true;
      return true;
    });
    platform::RloginLine* rloginLine = rlogin.get();
    raw->Type("\0mary\0[ABC]mary\0xterm-256color/38400\0"s);
    CallerLine line(std::move(rlogin), clock);
    ASSERT_TRUE(rloginLine->ReadHandshake());
    TerminalFinder finder(line, nullptr, clock, c.ansi, Charset::kAuto);
    finder.UseRlogin(*rloginLine);
    bool windowSent = false, reported = false;
    for (int waitMs; (waitMs = finder.Step()) >= 0;) {
      line.Flush();
      std::string answer;
      if (c.window && asked && !windowSent) {
        answer += "\xff\xffss\x00\x2b\x00\x84\x00\x00\x00\x00"s;
        windowSent = true;
      }
      if (c.column && !reported && raw->received.find("\x1b[6n") != std::string::npos) {
        answer += "\x1b[1;" + std::to_string(*c.column) + "R";
        reported = true;
      }
      if (answer.empty()) {
        clock.nowMs += waitMs;
      } else {
        raw->Type(answer);
      }
    }
    std::string what = std::string(c.ansi ? "ANSI" : "no ANSI") + (c.window ? ", window" : "");
    EXPECT_EQ(finder.Found().name, "XTERM-256COLOR") << what;
    EXPECT_EQ(finder.Found().columns, c.columns) << what;
    EXPECT_EQ(finder.Found().rows, c.rows) << what;
    EXPECT_EQ(clock.nowMs, c.tookMs) << what;
  }
}

}  // namespace
