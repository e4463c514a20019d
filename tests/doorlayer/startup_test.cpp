// Door start-up and shut-down, the caller's time and the carrier watch.
#include "doorlayer/callertime.h"
#include "doorlayer/startup.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>

#include "doorlayer/sysop_fixture.h"
#include "doorlayer/console.h"
#include "doorlayer/door.h"
#include "fakes/scratch_dir.h"
#include "platform/program.h"

namespace {

using fakes::HaltCodeOf;
using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Runs the door's start-up, time accounting, idle and carrier checks and shut-down against a fake
// clock, keyboard, line and screen. The time tests set the clock, call StartTime and then read
// MinutesLeft or let GetKey wait until a key, a limit or a lost carrier ends the wait. HaltCodeOf
// turns such an ending into an exit code, and nullopt means that the call simply returned. The
// start-up tests write their control and drop files first, then call MakeDoor with the command
// line, and bind the fake line to that door's link before DoorStart runs.
class StartupTest : public sysop_testing::SysopTest {};

// A DORINFO drop file of a caller on COM1 at 2400 bps with ANSI colour and 30 minutes.
constexpr const char* kDorinfo =
    "MY BBS\r\nSYSOP\r\nNAME\r\nCOM1\r\n2400 BAUD,N,8,1\r\n0\r\njohn\r\nsmith\r\nTOWN\r\n"
    "2\r\n100\r\n30\r\n";

// The two readings carry no date, so a second reading that is earlier on the clock belongs to the
// next day: 22:00 to 01:30 is two hours up to midnight plus 1:30, so 3:30. Equal readings mean no
// time at all, not a full day.
TEST(ElapsedSinceTest, CountsWithinADayAndAcrossMidnight) {
  struct Case {
    int h1, m1, s1, h2, m2, s2;
    int hours, minutes, seconds;
  } cases[] = {
      {23, 50, 0, 0, 5, 0, 0, 15, 0},     // past midnight
      {23, 59, 59, 0, 0, 0, 0, 0, 1},     // one second past midnight
      {10, 0, 0, 12, 34, 56, 2, 34, 56},  // hours, minutes and seconds
      {12, 0, 30, 12, 1, 29, 0, 0, 59},   // a minute not yet full
      {8, 15, 0, 8, 15, 0, 0, 0, 0},      // no time at all
      {22, 0, 0, 1, 30, 0, 3, 30, 0},     // several hours past midnight
  };
  for (const Case& c : cases) {
    door::Elapsed e = door::ElapsedSince(c.h1, c.m1, c.s1, c.h2, c.m2, c.s2);
    EXPECT_EQ(e.hours, c.hours) << c.h1 << ":" << c.m1 << " to " << c.h2 << ":" << c.m2;
    EXPECT_EQ(e.minutes, c.minutes) << c.h1 << ":" << c.m1 << " to " << c.h2 << ":" << c.m2;
    EXPECT_EQ(e.seconds, c.seconds) << c.h1 << ":" << c.m1 << " to " << c.h2 << ":" << c.m2;
  }
}

// The result is timeLeft plus timeAdjust less the whole minutes since the start: 30 + 4 - 10 = 24
// in the fourth case. It is not held at zero: 120 minutes started at 9:00 and read at 11:30 give
// 120 - 150 = -30.
TEST_F(StartupTest, MinutesLeftCountsWholeMinutesAndTheSysopsChanges) {
  struct Case {
    int startH, startM, startS;
    int16_t timeLeft, timeAdjust;
    int nowH, nowM, nowS;
    int16_t left;
  } cases[] = {
      {23, 50, 0, 30, 0, 0, 5, 0, 15},    // across midnight
      {12, 0, 0, 30, 0, 12, 0, 59, 30},   // seconds do not count
      {12, 0, 0, 30, 0, 12, 1, 0, 29},    // a full minute does
      {12, 0, 0, 30, 4, 12, 10, 0, 24},   // two up-arrows
      {12, 0, 0, 8, -8, 12, 0, 0, 0},     // four down-arrows
      {12, 0, 0, -5, 0, 12, 0, 0, -5},    // a negative drop-file time
      {9, 0, 0, 120, 0, 11, 30, 0, -30},  // long past the end
  };
  for (const Case& c : cases) {
    // The start is read from the clock when StartTime runs, so the clock must be set before it and
    // moved on only afterwards.
    clock.SetTime(c.startH, c.startM, c.startS);
    StartTime(c.timeLeft);
    door->time.timeAdjust = c.timeAdjust;
    clock.SetTime(c.nowH, c.nowM, c.nowS);
    EXPECT_EQ(door::MinutesLeft(*door), c.left)
        << c.timeLeft << " minutes from " << c.startH << ":" << c.startM << ", adjust "
        << c.timeAdjust << ", at " << c.nowH << ":" << c.nowM << ":" << c.nowS;
  }
}

// GetKey acts on the arrows itself and goes on to the next key. Two ups and one down add 2 + 2 - 2
// = 2 minutes, and as the clock has not moved, 30 becomes 32.
TEST_F(StartupTest, TheArrowKeysGiveAndTakeTwoMinutes) {
  StartTime(30);
  keyboard.Extended(72);  // up
  keyboard.Extended(72);
  keyboard.Extended(80);  // down
  // An ordinary key is needed to make GetKey return after the arrows.
  keyboard.Type("x");
  EXPECT_EQ(door::GetKey(*door), 'x');  // the arrows themselves are no keys
  EXPECT_EQ(door->time.timeAdjust, 2);
  EXPECT_EQ(door::MinutesLeft(*door), 32);
}

// The door ends as soon as fewer than one whole minute is left. One minute still counts as 1 after
// 59,999 ms and as 0 after 60,000; a sysop's +2 keeps a caller with 0 minutes on, and -8 ends one
// with 8.
TEST_F(StartupTest, CheckTimeLimitEndsTheDoorBelowOneMinute) {
  struct Case {
    int16_t timeLeft, timeAdjust;
    int64_t elapsedMs;
    bool ends;
  } cases[] = {
      {1, 0, 59'999, false}, {1, 0, 60'000, true}, {0, 0, 0, true},
      {0, 2, 0, false},      {8, -8, 0, true},     {-3, 0, 0, true},
  };
  Remote();
  for (const Case& c : cases) {
    // The millisecond count goes back to 0 before the time is set, so that 12:00:00 belongs to 0
    // ms and moving nowMs to 60,000 later reads as 12:01:00.
    clock.nowMs = 0;
    clock.SetTime(12, 0, 0);
    StartTime(c.timeLeft);
    door->time.timeAdjust = c.timeAdjust;
    clock.nowMs = c.elapsedMs;
    line.sent.clear();
    const std::optional<int> code = HaltCodeOf([&] { door::CheckTimeLimit(*door); });
    if (c.ends) {
      EXPECT_EQ(code, 0) << c.timeLeft << " minutes after " << c.elapsedMs << " ms";
      EXPECT_EQ(line.sent, "(*** Time limit exceeded ***)\r\n\r\n");
    } else {
      EXPECT_EQ(code, std::nullopt) << c.timeLeft << " minutes after " << c.elapsedMs << " ms";
      EXPECT_EQ(line.sent, "");
    }
  }
}

TEST_F(StartupTest, ACallerWithOneMinuteIsEndedAfterAFullMinuteOfWaiting) {
  Remote();
  StartTime(1);
  // Hidden on purpose, so that the check for a visible cursor below shows that the ending turned
  // it on again.
  pc.screen.SetCursorVisible(false);
  EXPECT_EQ(HaltCodeOf([&] { door::GetKey(*door); }), 0);
  EXPECT_GE(clock.nowMs, 60'000);
  EXPECT_LT(clock.nowMs, 61'000);  // noticed within a second
  EXPECT_THAT(line.sent, EndsWith("(*** Time limit exceeded ***)\r\n\r\n"));
  EXPECT_TRUE(pc.screen.CursorVisible());
  EXPECT_TRUE(ScreenHas("Time limit exceeded ***)"));
}

// The time test comes before either side's input is looked at: a key is ready on the keyboard and
// another on the line, yet the door ends with the clock still at 0.
TEST_F(StartupTest, ACallerOutOfTimeIsEndedBeforeAnyKeyIsTaken) {
  Remote();
  StartTime(0);
  keyboard.Type("x");
  line.incoming.push_back('y');
  EXPECT_EQ(HaltCodeOf([&] { door::GetKey(*door); }), 0);
  EXPECT_EQ(clock.nowMs, 0);
}

// Each down arrow takes two minutes, so 8 - 4 * 2 = 0 is under the one-minute limit. The x is due
// at 5000 ms, and the end has to come before that.
TEST_F(StartupTest, FourDownArrowsFromEightMinutesEndTheDoorAtTheNextTick) {
  Remote();
  StartTime(8);
  for (int i = 0; i < 4; ++i) keyboard.Extended(80);
  keyboard.Type("x", 5000);
  EXPECT_EQ(HaltCodeOf([&] { door::GetKey(*door); }), 0);
  EXPECT_EQ(door->time.timeAdjust, -8);
  EXPECT_LT(clock.nowMs, 5000);
  EXPECT_FALSE(keyboard.keys.empty());  // the x was never read
}

TEST_F(StartupTest, WithTheStatusLineOffTheDoorNeverEndsForTime) {
  door->info.statusLineOn = false;
  pc.display = nullptr;  // two hours of waits need no frames
  StartTime(1);
  // The key comes 120 minutes into a one-minute allowance, so GetKey can return it only if the
  // time limit is not applied.
  keyboard.Type("x", 2LL * 3600 * 1000);
  EXPECT_EQ(door::GetKey(*door), 'x');
  EXPECT_EQ(Row(25), "");  // no status row either
}

// The carrier is tested before the waiting x is taken. The message appears on the local screen
// alone, and nothing at all is sent down the dropped line.
TEST_F(StartupTest, ALostCarrierEndsTheDoorWithALocalLineOnly) {
  Remote();
  StartTime(30);
  line.carrier = false;
  keyboard.Type("x");
  EXPECT_EQ(HaltCodeOf([&] { door::GetKey(*door); }), 0);
  EXPECT_EQ(line.sent, "");
  EXPECT_EQ(Row(2), "Carrier Dropped, returning to BBS.");
  EXPECT_FALSE(keyboard.keys.empty());
}

// Keys of either side restart the inactivity clock (a sysop's arrow key too); a caller who then
// types nothing is told so on both sides and ended, with or without the status line.
TEST_F(StartupTest, AnIdleCallerIsEndedAtTheInactivityLimit) {
  for (bool statusLine : {true, false}) {
    SCOPED_TRACE(statusLine);
    Remote();
    clock.nowMs = 0;
    // Two hours are far more than the test uses, so the time limit cannot end the door before the
    // inactivity limit does.
    StartTime(120);
    // The first pass leaves the time of its last key here. With the clock set back to 0, that old
    // value would lie in the future.
    door->time.lastKeyMs = 0;
    door->info.statusLineOn = statusLine;
    door->info.inactivityMinutes = 1;
    line.sent.clear();
    // One second inside the limit, so this key is still accepted and starts a new minute at 59,000
    // ms.
    keyboard.Type("x", 59'000);
    EXPECT_EQ(door::GetKey(*door), 'x');
    clock.nowMs = 100'000;
    line.incoming.push_back('y');
    EXPECT_EQ(door::GetKey(*door), 'y');
    // The last key of either side is this arrow at 100,500 ms, which puts the one-minute limit at
    // 160,500.
    keyboard.Extended(72, 100'500);  // up arrow: no key for the program, but the sysop's
    EXPECT_EQ(HaltCodeOf([&] { door::GetKey(*door); }), 0);
    EXPECT_EQ(clock.nowMs, 160'500);  // at the limit itself, not at a later wake-up
    EXPECT_EQ(door->ending, door::EndReason::kInactivity);
    EXPECT_EQ(line.sent, "(*** Inactivity time-out ***)\r\n\r\n");
    EXPECT_TRUE(ScreenHas("(*** Inactivity time-out ***)"));
    EXPECT_TRUE(pc.screen.CursorVisible());
  }
}

// The limit is a deadline of the wait the door does anyway: waiting for it costs no more wake-ups
// than waiting the same time for a key.
TEST_F(StartupTest, TheInactivityLimitAddsNoWakeUps) {
  int waits[2] = {};
  // Limit 0 is the measure to compare with: no inactivity limit applies and the z ends the wait at
  // 60,500 ms. With limit 1 the arrow at 500 ms puts the deadline at the same 60,500, so both runs
  // wait equally long.
  for (int limit : {0, 1}) {
    Remote();
    clock.nowMs = 0;
    StartTime(120);
    door->time.lastKeyMs = 0;
    door->info.inactivityMinutes = static_cast<uint16_t>(limit);
    keyboard.keys.clear();
    keyboard.Extended(72, 500);
    if (limit == 0) keyboard.Type("z", 60'500);
    // The counter runs on through both passes, so only the difference belongs to this one.
    const int before = pc.waits;
    // The limit ends the wait at the arrow key's time plus a minute, when the key would come.
    EXPECT_EQ(HaltCodeOf([&] { door::GetKey(*door); }), limit == 1 ? std::optional<int>(0)
                                                                    : std::nullopt);
    if (limit == 1) {
      EXPECT_EQ(clock.nowMs, 60'500);
    }
    waits[limit] = pc.waits - before;
  }
  EXPECT_LE(waits[1], waits[0]);
}

TEST_F(StartupTest, DoorExitDrainsAndClosesAnOpenLinkAndPutsTheScreenBack) {
  Remote();
  // DoorStart is not run here, so the test itself supplies the row count that DoorExit is to put
  // back.
  door->localScreen.savedRows = 25;
  pc.screen.SetRows(50);
  pc.screen.SetCursorVisible(false);
  pc.screen.Write("left over");
  door::DoorExit(*door);
  // The first entry comes from Remote. The drain must come before the close, so that text already
  // sent still reaches the caller.
  EXPECT_THAT(line.Controls(), ElementsAre("open 1", "drain", "close"));
  // Looks through what was displayed earlier, because the mode reset has wiped the message from
  // the screen by now.
  EXPECT_TRUE(display.Showed("De-initializing fossil."));
  EXPECT_EQ(pc.screen.Rows(), 25);
  EXPECT_EQ(Row(1), "");  // the mode reset cleared the screen
  EXPECT_EQ(pc.screen.WindowBottom(), 25);
  EXPECT_TRUE(pc.screen.CursorVisible());
  EXPECT_EQ(pc.screen.CursorStart(), 14);
  EXPECT_EQ(pc.screen.CursorEnd(), 15);
}

TEST_F(StartupTest, DoorExitInLocalModeLeavesTheLinkAlone) {
  fakes::ConnectFakeLine(door->link, line);  // a port that a local door must not touch
  door->info.localMode = true;
  door::DoorExit(*door);
  // This one entry was made by ConnectFakeLine above; DoorExit adds neither a drain nor a close.
  EXPECT_THAT(line.Controls(), ElementsAre("open 1"));
  EXPECT_FALSE(display.Showed("De-initializing fossil."));
}

// A remote door started from a DORINFO drop file, with both link drivers on the fake line.
class RemoteStartTest : public StartupTest {
 protected:
  fakes::ScratchDir dir;
  // The base set-up goes first, then the files that DoorStart will read, then the door.
  // BindFakeLine only attaches the line, unlike ConnectFakeLine, which also opens it, so an "open
  // 1" in these tests is the work of DoorStart.
  void SetUp() override {
    StartupTest::SetUp();
    dir.Put("MOONFLIP.CTL", "");
    dir.Put("DORINFO1.DEF", kDorinfo);
    MakeDoor({"/S"});
    fakes::BindFakeLine(door->link, line);
  }
};

TEST_F(RemoteStartTest, DoorStartOpensTheLinkAndSendsNothingBeforeTheColours) {
  clock.SetTime(14, 30, 15);
  door::DoorStart(*door, "MOONFLIP.CTL");
  // Port 1 and speed 2400 come from the COM1 and 2400 BAUD lines of the drop file.
  EXPECT_THAT(line.Controls(), ElementsAre("open 1", "speed 2400"));
  EXPECT_TRUE(door->link.IsOpen());
  // The caller's first bytes are the colours, then the credit between two empty lines.
  EXPECT_THAT(line.sent, StartsWith("\x1b[0;37m\x1b[40m\r\n"));
  EXPECT_THAT(line.sent, HasSubstr("Moonflip door layer"));
  EXPECT_THAT(line.sent, EndsWith("\r\n\r\n"));
  // One line feed comes before the credit, one inside it and two after it, so an extra line sent
  // at start-up would show up here.
  EXPECT_EQ(std::count(line.sent.begin(), line.sent.end(), '\n'), 4);
  EXPECT_EQ(door->info.userFirstName, "JOHN");
  EXPECT_EQ(door->info.userLastName, "SMITH");
  EXPECT_EQ(door->time.startHour, 14);
  EXPECT_EQ(door->time.startMinute, 30);
  EXPECT_EQ(door->time.startSecond, 15);
  EXPECT_EQ(door->time.timeAdjust, 0);
  EXPECT_TRUE(door->console.stackingOn);
  EXPECT_TRUE(door->statusLine.statusRedraw);
  // The bottom row of the 25 stays outside the window, where scrolling text cannot reach the
  // status line.
  EXPECT_EQ(pc.screen.WindowBottom(), 24);
  EXPECT_FALSE(display.Showed("Fossil was not initialized properly!"));
}

// The caller is told when either dimension is known and too small. A 0 means unknown and does not
// count by itself, so 0x20 is told for its 20 rows, while 0x0 is not.
TEST_F(RemoteStartTest, AWindowSmallerThanTheBoardIsToldToTheCallerAlone) {
  struct Case {
    int columns, rows;
    bool told;
  };
  const Case cases[] = {
      {60, 20, true}, {79, 25, true}, {80, 24, true}, {0, 20, true},
      {80, 25, false}, {132, 43, false}, {0, 0, false},  // 0: not told
  };
  for (const Case& c : cases) {
    MakeDoor({"/S"});
    fakes::BindFakeLine(door->link, line);
    line.sent.clear();
    pc.callerTerminal = platform::CallerTerminal{platform::Charset::kCp437, "probed", "VT100",
                                                 c.columns, c.rows};
    door::DoorStart(*door, "MOONFLIP.CTL");
    const std::string notice = "Your window is " + std::to_string(c.columns) + "x" +
                               std::to_string(c.rows) +
                               "; this game is drawn for 80x25 and may not fit.\r\n";
    if (c.told) {
      // The notice goes out after the colours and before the empty line that opens the credit.
      EXPECT_THAT(line.sent, StartsWith("\x1b[0;37m\x1b[40m" + notice + "\r\nMoonflip door layer"))
          << c.columns << "x" << c.rows;
    } else {
      EXPECT_THAT(line.sent, StartsWith("\x1b[0;37m\x1b[40m\r\nMoonflip door layer"))
          << c.columns << "x" << c.rows;
    }
    EXPECT_FALSE(display.Showed("this game is drawn for"));
  }
}

TEST_F(RemoteStartTest, AFossilThatDoesNotAnswerIsReportedAndTheDoorGoesOn) {
  // Takes the backend from the FOSSIL driver only. The other driver keeps the fake line, and the
  // link must still be open at the end.
  door->link.SetBackend(door::serial::LinkDriver::kFossil, nullptr);
  door::DoorStart(*door, "MOONFLIP.CTL");
  EXPECT_TRUE(display.Showed("Fossil was not initialized properly! You should change to INTERNAL"));
  EXPECT_TRUE(display.Showed("communications routines."));
  EXPECT_TRUE(door->link.IsOpen());
}

// A normal halt, a run-time error, the time limit and a lost carrier must all lead to the same
// clean-up, with one drain, one close and one screen restore, while the exit code of each is kept.
TEST_F(RemoteStartTest, EveryWayOutRunsDoorExitOnce) {
  struct Way {
    const char* name;
    std::function<void(door::Door&)> end;
    int code;
  } ways[] = {
      {"the game's end", [](door::Door&) { platform::Halt(0); }, 0},
      {"a run-time error", [](door::Door&) { platform::RunError(2); }, 2},
      {"time up",
       [](door::Door& d) {
         d.info.timeLeft = 0;
         door::GetKey(d);
       },
       0},
      {"carrier lost",
       [this](door::Door& d) {
         line.carrier = false;
         door::GetKey(d);
       },
       0},
  };
  for (const Way& way : ways) {
    // A new line forgets the calls recorded for the previous way out, which would otherwise add to
    // the exact list checked below.
    line = fakes::FakeLine{};
    MakeDoor({"/S"});
    fakes::BindFakeLine(door->link, line);
    display.log.clear();
    int code = platform::RunProgram(pc, [&] {
      door::DoorStart(*door, "MOONFLIP.CTL");
      pc.screen.SetCursorVisible(false);
      way.end(*door);
    });
    EXPECT_EQ(code, way.code) << way.name;
    EXPECT_THAT(line.Controls(), ElementsAre("open 1", "speed 2400", "drain", "close")) << way.name;
    EXPECT_TRUE(pc.screen.CursorVisible()) << way.name;
    EXPECT_THAT(display.LogWithoutRenders(), ElementsAre("restore")) << way.name;
  }
}

// The control file is read and the tall screen set before the missing drop file halts the start.
// The link was not opened by then, so the exit has to put the screen back but must neither drain
// nor close the line.
TEST_F(StartupTest, AStartUpFailureRestoresTheScreenWithoutTouchingTheLink) {
  fakes::ScratchDir dir;
  dir.Put("MOONFLIP.CTL", "43LINE\r\n");
  MakeDoor({"/S"});  // no DORINFO1.DEF
  fakes::BindFakeLine(door->link, line);
  int code = platform::RunProgram(pc, [&] { door::DoorStart(*door, "MOONFLIP.CTL"); });
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(display.Showed("Can't open DORINFO1.DEF"));
  EXPECT_THAT(line.Controls(), ElementsAre());  // neither opened nor closed
  EXPECT_EQ(line.sent, "");
  EXPECT_EQ(pc.screen.Rows(), 25);  // back from the tall screen
  EXPECT_TRUE(pc.screen.CursorVisible());
}

// 43LINE only asks for a taller screen. The display's tallRows decides how many rows there are,
// and without a display the screen stays at 25. DoorExit returns to 25 in every case.
TEST_F(StartupTest, TheTallScreenTakesTheRowsTheTerminalCanGive) {
  struct Case {
    bool tall;
    bool withDisplay;
    int tallRows;
    int rows;
  } cases[] = {
      {false, true, 50, 25},
      {true, true, 50, 50},
      {true, true, 25, 25},
      {true, false, 50, 25},
  };
  fakes::ScratchDir dir;
  for (const Case& c : cases) {
    dir.Put("MOONFLIP.CTL", c.tall ? "43LINE\r\n" : "");
    pc.screen.SetRows(25);
    pc.display = c.withDisplay ? &display : nullptr;
    display.tallRows = c.tallRows;
    // With /M the door starts without a DORINFO1.DEF, so the control file is the only one needed
    // here.
    MakeDoor({"/M"});
    door::DoorStart(*door, "MOONFLIP.CTL");
    EXPECT_EQ(door->localScreen.rows, c.rows) << c.tall << c.withDisplay << c.tallRows;
    EXPECT_EQ(pc.screen.Rows(), c.rows);
    EXPECT_EQ(pc.screen.WindowBottom(), c.rows - 1);
    door::DoorExit(*door);
    EXPECT_EQ(pc.screen.Rows(), 25);
  }
  // The last case ran without a display, so the pointer is put back.
  pc.display = &display;
}

// Only an argument that is exactly ? or /? asks for help; one more character before or after makes
// it an ordinary start.
TEST_F(StartupTest, AQuestionMarkShowsTheKeyHelpAndEndsBeforeTheDropFile) {
  struct Case {
    const char* first;
    bool help;
  } cases[] = {{"?", true}, {"/?", true}, {"?x", false}, {"x?", false}, {"/??", false}};
  fakes::ScratchDir dir;
  dir.Put("MOONFLIP.CTL", "");
  for (const Case& c : cases) {
    // Showed searches the recorded frames, so a help page from an earlier case would count for
    // this one.
    display.frames.clear();
    // The cases without help leave their k unread, and it would end the next help page at once.
    keyboard.keys.clear();
    // Counted from the present time, as the clock runs on from case to case.
    keyboard.Type("k", clock.nowMs + 1000);
    MakeDoor({c.first, "/M"});
    const std::optional<int> code = HaltCodeOf([&] { door::DoorStart(*door, "MOONFLIP.CTL"); });
    if (c.help) {
      EXPECT_EQ(code, 0) << c.first;
      EXPECT_TRUE(display.Showed("Gatekeeper Hot-Key Help Info")) << c.first;
      EXPECT_TRUE(keyboard.keys.empty()) << c.first;       // the help waited for the key
      EXPECT_EQ(door->info.userFirstName, "") << c.first;  // no logon ran
    } else {
      EXPECT_EQ(code, std::nullopt) << c.first;
      EXPECT_FALSE(display.Showed("Gatekeeper Hot-Key Help Info")) << c.first;
      EXPECT_EQ(door->info.userFirstName, "SYSTEM") << c.first;
    }
  }
}

TEST_F(StartupTest, ANodeNumberOfZeroBecomesOne) {
  fakes::ScratchDir dir;
  dir.Put("MOONFLIP.CTL", "");
  // The 0 given with /N must not survive as the node number once DoorStart has run.
  MakeDoor({"/M", "/N0"});
  door::DoorStart(*door, "MOONFLIP.CTL");
  EXPECT_EQ(door->info.nodeNumber, 1);
}

}  // namespace
