#include "doorlayer/console.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <iomanip>
#include <string>
#include <vector>

#include "doorlayer/blackbackground.h"
#include "doorlayer/callertime.h"
#include "doorlayer/door.h"
#include "doorlayer/keywait.h"
#include "doorlayer/localscreen.h"
#include "doorlayer/setuperror.h"
#include "fakes/fake_link.h"
#include "fakes/fake_pc.h"

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using namespace std::string_literals;

constexpr uint8_t kScanF1 = 59, kScanUp = 72, kScanDown = 80, kScanLeft = 75, kScanAltH = 35;

class Console : public ::testing::Test {
 protected:
  Console() {
    door.info.localMode = true;
    door.info.ansiOn = true;
    door.info.statusLineOn = false;
    f.keyboard.giveUpAfterMs = 60'000;
  }

  // A caller with an ANSI terminal on the line.
  void Caller() {
    fakes::ConnectFakeLine(door.link, line);
    door.info.localMode = false;
  }
  void CallerTypes(std::string_view text) {
    for (char c : text) line.incoming.push_back(static_cast<uint8_t>(c));
  }
  std::vector<int> Keys(int n) {
    std::vector<int> keys;
    for (int i = 0; i < n; ++i) keys.push_back(door::GetKey(door));
    return keys;
  }
  uint8_t Attr() const { return f.pc.screen.TextAttr(); }
  // The foreground colour set, then the background.
  void SetColours(int fore, int back) {
    door::SetForeColor(door, fore);
    door::SetBackColor(door, back);
  }
  // What setting colours did: the bytes the caller got, the local text attribute and the local
  // colours kept.
  void ExpectColours(std::string_view sent, uint8_t attr, int localFore, int localBack) {
    EXPECT_EQ(line.sent, sent);
    EXPECT_EQ(Attr(), attr);
    EXPECT_EQ(door.console.localForeColor, localFore);
    EXPECT_EQ(door.console.localBackColor, localBack);
  }

  fakes::FakePc f;
  fakes::FakeLine line;
  door::Door door{f.pc, {}};
};

TEST_F(Console, ForegroundSequences) {
  Caller();
  const char* expected[16] = {
      "\x1b[0;30m", "\x1b[0;34m", "\x1b[0;32m", "\x1b[0;36m", "\x1b[0;31m", "\x1b[0;35m",
      "\x1b[0;33m", "\x1b[0;37m", "\x1b[1;30m", "\x1b[1;34m", "\x1b[1;32m", "\x1b[1;36m",
      "\x1b[1;31m", "\x1b[1;35m", "\x1b[1;33m", "\x1b[1;37m",
  };
  for (int colour = 0; colour < 16; ++colour) {
    line.sent.clear();
    door::SetForeColor(door, colour);
    EXPECT_EQ(line.sent, expected[colour]) << "colour " << colour;
    EXPECT_EQ(Attr(), platform::MakeAttr(colour, 0)) << "colour " << colour;
  }
}

TEST_F(Console, BackgroundSequences) {
  Caller();
  door::SetForeColor(door, 14);
  const char* expected[8] = {"\x1b[40m", "\x1b[44m", "\x1b[42m", "\x1b[46m",
                             "\x1b[41m", "\x1b[45m", "\x1b[43m", "\x1b[47m"};
  for (int colour = 0; colour < 8; ++colour) {
    line.sent.clear();
    door::SetBackColor(door, colour);
    EXPECT_EQ(line.sent, expected[colour]) << "colour " << colour;
    EXPECT_EQ(Attr(), platform::MakeAttr(14, colour)) << "colour " << colour;
  }
  // Bright backgrounds lose their 8.
  line.sent.clear();
  door::SetBackColor(door, 12);
  EXPECT_EQ(line.sent, "\x1b[41m");
  EXPECT_EQ(Attr(), platform::MakeAttr(14, 4));
  // Every call sends again: nothing is remembered.
  line.sent.clear();
  door::SetBackColor(door, 4);
  door::SetBackColor(door, 4);
  EXPECT_EQ(line.sent, "\x1b[41m\x1b[41m");
}

TEST_F(Console, LocalBackgroundSurvivesTheResettingForm) {
  Caller();
  door::SetBackColor(door, 1);
  door::SetForeColor(door, 7);
  EXPECT_EQ(line.sent, "\x1b[44m\x1b[0;37m");   // the caller's background is reset
  EXPECT_EQ(Attr(), platform::MakeAttr(7, 1));  // the local one stays blue
  door::SetForeColor(door, 15);
  EXPECT_EQ(Attr(), platform::MakeAttr(15, 1));
}

TEST_F(Console, EachColourCallChangesOnlyItsOwnHalfOfTheLocalColours) {
  Caller();
  // A screen file left a blinking yellow on cyan behind.
  f.pc.screen.SetTextAttr(0x80 | platform::MakeAttr(14, 3));
  door::SetForeColor(door, 12);
  EXPECT_EQ(Attr(), platform::MakeAttr(12, 3));  // the file's background stays; blink goes
  f.pc.screen.SetTextAttr(0x80 | platform::MakeAttr(14, 3));
  door::SetBackColor(door, 1);
  EXPECT_EQ(Attr(), 0x80 | platform::MakeAttr(14, 1));  // the text colour and its blink stay
}

TEST_F(Console, WithoutAnsiColoursChangeNothingButCursorAndClearStillGo) {
  Caller();
  door.info.ansiOn = false;
  f.pc.screen.SetTextAttr(0x1E);
  SetColours(12, 2);
  ExpectColours("", 0x1E, 7, 0);
  door::CursorTo(door, 40, 12);
  door::ClearDisplay(door);
  EXPECT_EQ(line.sent, "\x1b[12;40f\f");
}

TEST_F(Console, MonoKeepsLocalColoursWhileTheCallerGetsThem) {
  Caller();
  door.info.localColor = false;
  SetColours(12, 1);
  ExpectColours("\x1b[1;31m\x1b[44m", 0x07, 12, 1);
}

TEST_F(Console, LocalModeSendsNothing) {
  fakes::ConnectFakeLine(door.link, line);  // a line is there, but the door runs locally
  door::SetForeColor(door, 12);
  door::CursorTo(door, 3, 4);
  door::PutText(door, "local");
  door::PutLine(door, "line");
  door::ClearDisplay(door);
  EXPECT_EQ(line.sent, "");
  EXPECT_EQ(Attr(), platform::MakeAttr(12, 0));
}

TEST_F(Console, CursorToMovesBothSides) {
  Caller();
  f.pc.screen.SetWindow(1, 1, 80, 24);
  door::CursorTo(door, 40, 12);
  EXPECT_EQ(line.sent, "\x1b[12;40f");
  EXPECT_EQ(f.pc.screen.CursorColumn(), 40);
  EXPECT_EQ(f.pc.screen.CursorRow(), 12);
  // Row 25 is the status row, outside the window: only the caller's cursor moves.
  line.sent.clear();
  door::CursorTo(door, 1, 25);
  EXPECT_EQ(line.sent, "\x1b[25;1f");
  EXPECT_EQ(f.pc.screen.CursorColumn(), 40);
  EXPECT_EQ(f.pc.screen.CursorRow(), 12);
}

TEST_F(Console, ClearDisplayClearsTheWindowOnly) {
  Caller();
  f.pc.screen.SetWindow(1, 1, 80, 24);
  f.pc.screen.Set(1, 25, platform::Cell{'S', 0x70});
  door::PutText(door, "hello");
  door.console.lineCount = 9;
  door::ClearDisplay(door);
  EXPECT_EQ(line.sent, "hello\f\x1b[H\x1b[2J");
  EXPECT_EQ(f.pc.screen.RowText(1).substr(0, 5), "     ");
  EXPECT_EQ(f.pc.screen.At(1, 25).ch, 'S');
  EXPECT_EQ(f.pc.screen.CursorColumn(), 1);
  EXPECT_EQ(f.pc.screen.CursorRow(), 1);
  EXPECT_EQ(door.console.lineCount, 1);
}

TEST_F(Console, TextGoesUnchangedToTheCallerAndBellsCanBeQuietLocally) {
  Caller();
  int bells = 0;
  f.pc.screen.SetBellHook([&] { ++bells; });
  door::PutText(door, "a\a\x1b[5m\x01z");
  EXPECT_EQ(line.sent, "a\a\x1b[5m\x01z");
  EXPECT_EQ(bells, 1);
  door.info.quietLocal = true;
  door::PutLine(door, "\abc\a");
  EXPECT_EQ(line.sent.substr(8), "\abc\a\r\n");
  EXPECT_EQ(bells, 1);
  EXPECT_EQ(f.pc.screen.RowText(1).substr(0, 10), "a\x1b[5m\x01zbc ");
  EXPECT_EQ(f.pc.screen.CursorRow(), 2);
  EXPECT_EQ(f.pc.screen.CursorColumn(), 1);
}

TEST_F(Console, TextsAreCutTo255) {
  Caller();
  door::PutText(door, std::string(300, 'x'));
  EXPECT_EQ(line.sent, std::string(255, 'x'));
}

TEST_F(Console, PagePauseAfterThe23rdLine) {
  Caller();
  CallerTypes(" ");
  door::ClearDisplay(door);
  for (int i = 1; i <= 22; ++i) door::PutLine(door, "L" + std::to_string(i));
  EXPECT_EQ(line.sent.find("<More>"), std::string::npos);
  door::PutLine(door, "L23");
  EXPECT_TRUE(line.incoming.empty());  // the key was read
  EXPECT_TRUE(line.sent.ends_with("L23\r\n<More>\b\b\b\b\b\b")) << line.sent;
  EXPECT_EQ(door.console.lineCount, 1);
  // The local screen wipes the prompt.
  int row = f.pc.screen.CursorRow();
  EXPECT_EQ(f.pc.screen.RowText(row).substr(0, 6), "      ");
  EXPECT_EQ(f.pc.screen.CursorColumn(), 1);
}

TEST_F(Console, PagePauseCountRestartsOnKeysAndIsOffWhenSwitchedOff) {
  Caller();
  CallerTypes("k");
  for (int i = 0; i < 10; ++i) door::PutLine(door, "x");
  door::GetKey(door);
  for (int i = 0; i < 22; ++i) door::PutLine(door, "x");
  EXPECT_EQ(line.sent.find("<More>"), std::string::npos);

  door.console.pagePauseOn = false;
  for (int i = 0; i < 60; ++i) door::PutLine(door, "x");
  EXPECT_EQ(line.sent.find("<More>"), std::string::npos);
}

TEST_F(Console, DoorOutputGoesThroughPutTextWithoutCountingLines) {
  Caller();
  door::DoorOutput(door) << std::setw(5) << 42 << "|" << -7 << "\n"
                         << "ok";
  EXPECT_EQ(line.sent, "   42|-7\r\nok");
  EXPECT_EQ(door.console.lineCount, 1);
  EXPECT_EQ(f.pc.screen.RowText(2).substr(0, 2), "ok");
}

TEST_F(Console, CallerEscapeSequences) {
  struct Case {
    std::string typed;
    std::vector<int> keys;
  };
  const Case cases[] = {
      {"\x1b", {27}},  // nothing behind it: a plain ESC
      {"\x1b[A\x1b[B\x1b[C\x1b[D", {5, 24, 4, 19}},
      {"\x1bx", {27, 'x'}},           // x is kept for the next call
      {"\x1b[Zk", {'k'}},             // unknown sequence dropped whole
      {"\x1b[2Cq", {4, 'q'}},         // a digit before the final letter
      {"\x01\x0e\x00Z"s, {'Z'}},      // Ctrl-A, Ctrl-N and NUL are no keys
      {"\x1b\x0ez", {27, 'z'}},       // nor is a Ctrl-N behind an ESC
      {"\x1b\x1b[A", {27, 27, '['}},  // the second ESC is held, not decoded
  };
  for (const Case& c : cases) {
    fakes::FakePc pc;
    pc.keyboard.giveUpAfterMs = 60'000;
    fakes::FakeLine caller;
    door::Door d(pc.pc, {});
    d.info.statusLineOn = false;
    fakes::ConnectFakeLine(d.link, caller);
    for (char ch : c.typed) caller.incoming.push_back(static_cast<uint8_t>(ch));
    std::vector<int> keys;
    for (size_t i = 0; i < c.keys.size(); ++i) {
      keys.push_back(door::GetKey(d));
      EXPECT_TRUE(d.console.lastKeyRemote);
    }
    EXPECT_THAT(keys, ElementsAreArray(c.keys)) << "typed " << ::testing::PrintToString(c.typed);
    if (c.typed != "\x1b\x1b[A") {
      EXPECT_TRUE(caller.incoming.empty());
    }
  }
}

TEST_F(Console, GetKeyWaitsOnThroughSwallowedKeys) {
  f.keyboard.Type("\x01\x0e");
  f.keyboard.Type("m", 5000);
  EXPECT_EQ(door::GetKey(door), 'm');
  EXPECT_GE(f.clock.nowMs, 5000);
}

TEST_F(Console, LocalExtendedKeys) {
  f.keyboard.Extended(kScanF1);
  f.keyboard.Extended(kScanUp);
  f.keyboard.Extended(kScanUp);
  f.keyboard.Extended(kScanDown);
  f.keyboard.Extended(kScanLeft);
  f.keyboard.Type("\x1b");
  EXPECT_THAT(Keys(3), ElementsAre(';', 'K', 27));
  EXPECT_EQ(door.time.timeAdjust, 2);
  EXPECT_FALSE(door.console.lastKeyRemote);
}

TEST_F(Console, LocalKeyWinsButTheCallersKeyIsKept) {
  Caller();
  CallerTypes("r");
  f.keyboard.Type("L");
  EXPECT_EQ(door::GetKey(door), 'L');
  EXPECT_FALSE(door.console.lastKeyRemote);
  EXPECT_EQ(door::GetKey(door), 'r');
  EXPECT_TRUE(door.console.lastKeyRemote);
}

TEST_F(Console, HotKeysAndTimeArrowsComeOnlyFromTheSysop) {
  Caller();
  int ran = 0;
  for (auto& key : door.hotKeys) key.action = [&](door::Door&) { ++ran; };
  // Everything a caller could send that looks like an extended key.
  CallerTypes("\0#\0H\x1bh\0P\x1b[H!"s);
  EXPECT_THAT(Keys(6), ElementsAre('#', 'H', 27, 'h', 'P', '!'));
  EXPECT_EQ(ran, 0);
  EXPECT_EQ(door.time.timeAdjust, 0);

  // The same from the sysop's keyboard runs the hot key.
  f.keyboard.Extended(kScanAltH);
  f.keyboard.Type("s");
  EXPECT_EQ(door::GetKey(door), 's');
  EXPECT_EQ(ran, 1);
}

TEST_F(Console, LostCarrierEndsTheWaitButNotInLocalMode) {
  Caller();
  line.carrier = false;
  CallerTypes("x");
  EXPECT_THROW(door::WaitRawKey(door), platform::HaltRequest);

  door.info.localMode = true;
  f.keyboard.Type("y");
  EXPECT_EQ(door::WaitRawKey(door), 'y');
}

TEST_F(Console, AWaitWithNothingDueBlocksUntilTheKey) {
  Caller();
  f.keyboard.Type("k", 50'000);
  EXPECT_EQ(door::GetKey(door), 'k');
  // The caller's bytes, a lost carrier and a hang-up end the machine's wait by themselves.
  EXPECT_EQ(f.pc.waits, 1);
}

TEST_F(Console, CallersNulsCostNoWait) {
  Caller();
  CallerTypes("\0\0\0Z\0\0"s);
  EXPECT_EQ(door::GetKey(door), 'Z');
  EXPECT_EQ(f.pc.waits, 0);  // each NUL taken, the line is looked at again at once
  CallerTypes("q");
  EXPECT_EQ(door::GetKey(door), 'q');
  EXPECT_EQ(f.pc.waits, 0);
}

// The status tick comes on entry, then once a second while someone sees the local screen (the
// sysop's terminal, or a monitor from the moment it attaches), and with nobody watching only
// when a minute of the caller's time has gone.
TEST_F(Console, StatusTickRunsEverySecondOnlyWhileTheScreenIsSeen) {
  struct Case {
    const char* who;
    bool display;
    int64_t watchedFromMs;
    int64_t keyAtMs;
    int waits;
    int64_t lastTickMs;
    const char* time;  // the status row's time at the key
  } cases[] = {
      {"the sysop's terminal", true, -1, 3'500, 4, 3'000, "99:57"},  // 0-1000, ..., 3000-3500
      {"nobody", false, -1, 150'000, 3, 120'000, "97:60"},           // 0-60000, 60000-120000, ..
      {"a monitor from 2.5 s", false, 2'500, 4'200, 3, 3'500, "99:57"},  // 0-2500, 2500-3500, ..
  };
  for (const Case& c : cases) {
    fakes::FakePc machine;
    door::Door d{machine.pc, {}};
    d.info.localMode = true;
    d.info.statusLineOn = true;
    d.info.timeLeft = 100;
    if (c.display) machine.pc.display = &machine.display;
    machine.pc.watchedFromMs = c.watchedFromMs;
    door::StartCallerTime(d);
    machine.pc.screen.SetWindow(1, 1, 80, 24);
    machine.keyboard.Type("k", c.keyAtMs);
    EXPECT_EQ(door::GetKey(d), 'k') << c.who;
    EXPECT_EQ(machine.pc.waits, c.waits) << c.who;
    EXPECT_EQ(d.statusLine.lastTickMs, c.lastTickMs) << c.who;
    EXPECT_EQ(machine.pc.screen.RowText(25).substr(69, 5), c.time) << c.who;
  }
}

// With nobody watching, the wait wakes when the clock's second turns at the start's second, a
// minute on: the time limit ends the visit at that moment, whatever hundredths the start had.
TEST_F(Console, TheTimeLimitEndsAnUnwatchedVisitWhenItsLastMinuteIsGone) {
  Caller();
  door.info.statusLineOn = true;
  door.info.timeLeft = 2;
  f.clock.startMs = 12 * 3600 * 1000 + 300;  // 12:00:00.30, counted from 12:00:00
  door::StartCallerTime(door);
  EXPECT_EQ(fakes::HaltCodeOf([&] { door::GetKey(door); }), 0);
  EXPECT_EQ(door.ending, door::EndReason::kTimeLimit);
  EXPECT_EQ(f.clock.nowMs, 119'700);  // 12:02:00.00
  EXPECT_EQ(f.pc.waits, 2);           // to 12:01:00.00, then to 12:02:00.00
  EXPECT_NE(line.sent.find("(*** Time limit exceeded ***)"), std::string::npos);
}

TEST_F(Console, GetLineFiltersAndEchoes) {
  Caller();
  CallerTypes("\bA\tb");
  CallerTypes("\x1b[A");  // a cursor key becomes "."
  CallerTypes("\xc8\x05x\by");
  CallerTypes("z\x7f!\r");  // the caller's DEL is a BS
  EXPECT_EQ(door::GetLine(door), "A\tb...y!");
  EXPECT_EQ(line.sent, "A\tb...x\b \byz\b \b!\r\n");  // BS on the empty line sent nothing
  // The sysop's DEL is no BS: it is stored as ".".
  f.keyboard.Type("a\x7f\r");
  EXPECT_EQ(door::GetLine(door), "a.");
}

TEST_F(Console, GetLineStoresAtMost255Characters) {
  Caller();
  CallerTypes(std::string(300, 'a') + "\r");
  std::string got = door::GetLine(door);
  EXPECT_EQ(got, std::string(255, 'a'));
  EXPECT_EQ(line.sent, std::string(300, 'a') + "\r\n");
}

TEST_F(Console, CommandStacking) {
  door.console.stackingOn = true;
  f.keyboard.Type("3;5;Q\r");
  EXPECT_EQ(door::GetLine(door), "3");
  EXPECT_EQ(door::GetLine(door), "5");
  EXPECT_EQ(door::GetLine(door), "Q");
  EXPECT_TRUE(f.keyboard.keys.empty());
  EXPECT_EQ(f.pc.screen.RowText(2).substr(0, 2), "5 ");  // stacked answers are echoed
  EXPECT_EQ(f.pc.screen.RowText(3).substr(0, 2), "Q ");

  // An empty command reads the keyboard; what follows it stays stacked.
  f.keyboard.Type("A;;B\r");
  f.keyboard.Type("X\r", 1000);
  EXPECT_EQ(door::GetLine(door), "A");
  EXPECT_EQ(door::GetLine(door), "X");
  EXPECT_EQ(door::GetLine(door), "B");

  door.console.stackingOn = false;
  f.keyboard.Type("1;2\r");
  EXPECT_EQ(door::GetLine(door), "1;2");
}

TEST_F(Console, GetNumber) {
  struct Case {
    std::string typed;
    int16_t value;
  };
  const Case cases[] = {
      {"12x\r", 0}, {"\r", 0}, {" -5\r", -5}, {"$1F\r", 31}, {"70000\r", 4464}, {"40000\r", -25536},
  };
  for (const Case& c : cases) {
    f.keyboard.Type(c.typed);
    EXPECT_EQ(door::GetNumber(door), c.value) << c.typed;
  }
}

TEST_F(Console, KeyReadySeesBothSidesButNotThePendingKey) {
  Caller();
  EXPECT_FALSE(door::KeyReady(door));
  f.keyboard.Type("a");
  EXPECT_TRUE(door::KeyReady(door));
  door::GetKey(door);
  CallerTypes("b");
  EXPECT_TRUE(door::KeyReady(door));
  door::GetKey(door);
  door.console.pendingKey = 'p';
  EXPECT_FALSE(door::KeyReady(door));
}

TEST_F(Console, LocalTextStaysOnTheLocalScreen) {
  Caller();
  door::LocalLine(door, "sysop");
  door::LocalText(door, "only");
  EXPECT_EQ(line.sent, "");
  EXPECT_EQ(f.pc.screen.RowText(1).substr(0, 5), "sysop");
  EXPECT_EQ(f.pc.screen.RowText(2).substr(0, 4), "only");
}

TEST_F(Console, SetupErrorsShowOnTheLocalScreenOnly) {
  Caller();
  int bells = 0;
  f.pc.screen.SetBellHook([&] { ++bells; });
  door::ShowSetupError(door, "Invalid parameter");
  EXPECT_EQ(bells, 4);
  EXPECT_EQ(f.pc.screen.RowText(1).substr(0, 25), "ERROR: Invalid parameter ");
  EXPECT_EQ(f.pc.screen.CursorRow(), 2);
  EXPECT_EQ(line.sent, "");

  EXPECT_EQ(fakes::HaltCodeOf([&] { door::FailSetup(door, "Can't open DORINFO1.DEF"); }), 0);
  EXPECT_EQ(f.pc.screen.RowText(2).substr(0, 30), "ERROR: Can't open DORINFO1.DEF");
}

}  // namespace

namespace {

TEST(MusicCut, MusicIsTakenOutWhereverItIsCutAndAllElseStays) {
  // Whole, and one byte at a time as a screen file sends it.
  const std::string in = "a\x1b[1;37mb\x1b[MFGA\x0e" "c\x1b\x1b[Md\x0e\x1b[Ae\x1bx";
  const std::string out = "a\x1b[1;37mb" "c\x1b\x1b[Ae\x1bx";
  door::MusicCut whole;
  EXPECT_EQ(whole.Pass(in), out);
  door::MusicCut bytes;
  std::string got;
  for (char c : in) got += bytes.Pass(std::string_view(&c, 1));
  EXPECT_EQ(got, out);
}

TEST_F(Console, OnlyABbsTerminalGetsTheMusic) {
  Caller();
  door::PutText(door, "\x1b[MCDE\x0e!");
  door.info.terminal.charset = platform::Charset::kUtf8;
  door::PutText(door, "\x1b[MCDE\x0e!");
  door.info.terminal.charset = platform::Charset::kCp437;
  door.info.terminal.lowGlyphs = false;
  door::PutText(door, "\x1b[MCDE\x0e?");
  EXPECT_EQ(line.sent, "\x1b[MCDE\x0e!!?");
}

// Every reset of the colours and every erase on the terminal's default background is given
// the door's black, whichever way the sequence comes (the console's colours, a screen file a
// byte at a time); a background the door set stays, and a BBS terminal gets its bytes as they
// are.
TEST(BlackBackground, EveryResetAndClearIsOnTheDoorsBlack) {
  struct Case {
    const char* what;
    std::string in, out;
  };
  const std::string k = "\x1b[40m";
  const Case cases[] = {
      {"the resetting colour form", "\x1b[0;37mA", "\x1b[0;37m" + k + "A"},
      {"a screen file's reset and clear", "\x1b[0m\x1b[2J", "\x1b[0m" + k + "\x1b[2J"},
      {"an empty SGR, then 49", "\x1b[m\x1b[44m\x1b[49m", "\x1b[m" + k + "\x1b[44m\x1b[49m" + k},
      {"the bright form keeps what was set", "\x1b[0;44m\x1b[1;37mx", "\x1b[0;44m\x1b[1;37mx"},
      {"a reset and a background in one", "\x1b[0;1;46m", "\x1b[0;1;46m"},
      {"a clear before any colour", "\x1b[H\x1b[2J\x1b[K", "\x1b[H" + k + "\x1b[2J\x1b[K"},
      {"256 colours are skipped", "\x1b[38;5;40m\x1b[K", "\x1b[38;5;40m" + k + "\x1b[K"},
      {"a background of 256 colours is the door's", "\x1b[48;5;0m\x1b[J", "\x1b[48;5;0m\x1b[J"},
      {"not a CSI", "\x1b" "7\x1b[1;1f", "\x1b" "7\x1b[1;1f"},
      {"a control cuts a sequence", "\x1b[0\r\x1b[0m", "\x1b[0\r\x1b[0m" + k},
  };
  for (const Case& c : cases) {
    door::BlackBackground whole;
    EXPECT_EQ(whole.Pass(c.in), c.out) << c.what;
    door::BlackBackground bytes;
    std::string got;
    for (char ch : c.in) got += bytes.Pass(std::string_view(&ch, 1));
    EXPECT_EQ(got, c.out) << c.what;
  }
}

TEST_F(Console, OnlyACallerWhoseDefaultMayBeLightGetsTheDoorsBlack) {
  Caller();
  auto colours = [&] {
    line.sent.clear();
    door::SetForeColor(door, 7);
    door::SetBackColor(door, 1);
    door::SetForeColor(door, 15);
    door::ClearDisplay(door);
    door::PutText(door, "\x1b[0m\x1b[2J\x05");
    return line.sent;
  };
  const std::string bbs = "\x1b[0;37m\x1b[44m\x1b[1;37m\f\x1b[H\x1b[2J\x1b[0m\x1b[2J\x05";
  EXPECT_EQ(colours(), bbs);
  door.info.terminal.ownBackground = true;
  EXPECT_EQ(colours(),
            "\x1b[0;37m\x1b[40m\x1b[44m\x1b[1;37m\f\x1b[H\x1b[2J\x1b[0m\x1b[40m\x1b[2J\x05");
  door.info.terminal.ownBackground = false;
  EXPECT_EQ(colours(), bbs);
}

}  // namespace
