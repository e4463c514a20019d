// The door's log: its lines, what a visit writes there on each way out, and a log that fails.
#include "doorlayer/doorlog.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "doorlayer/console.h"
#include "doorlayer/door.h"
#include "doorlayer/startup.h"
#include "doorlayer/sysop_fixture.h"
#include "fakes/scratch_dir.h"
#include "platform/dos/files.h"
#include "platform/program.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

TEST(LogLine, StampNodeAndTheEventWithItsControlBytesMadeSafe) {
  struct Case {
    platform::Date date;
    platform::TimeOfDay time;
    int node;
    std::string event;
    std::string line;
  } cases[] = {
      {{2026, 12, 21, 1}, {5, 2, 31, 40}, 3, "end: quit", "2026-12-21 05:02:31 node 3 end: quit"},
      {{2027, 1, 5, 2}, {23, 59, 59, 99}, 255, "x", "2027-01-05 23:59:59 node 255 x"},
      // A name that would end the line and forge another, or steer a terminal that shows the
      // log; code page 437 letters stay as they are.
      {{2026, 12, 21, 1},
       {0, 0, 0, 0},
       1,
       "start: EVE\r\n2026-12-21 00:00:00 node 2 end: quit",
       "2026-12-21 00:00:00 node 1 start: EVE..2026-12-21 00:00:00 node 2 end: quit"},
      {{2026, 12, 21, 1},
       {0, 0, 0, 0},
       1,
       "game: \x1b]0;owned\a\x1b[5mX\x7f\x1f \xe1",
       "2026-12-21 00:00:00 node 1 game: .]0;owned..[5mX.. \xe1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(door::LogLine(c.date, c.time, c.node, c.event), c.line);
  }
}

// The C1 controls (80h to 9Fh) steer a terminal as ESC does: raw, as an 8-bit terminal takes
// them, or encoded in UTF-8 (C2 80 to C2 9F), as a UTF-8 terminal does. Each becomes one "."; a
// UTF-8 character whose bytes merely include 80h to 9Fh is a character and stays, and so do the
// other high bytes.
TEST(LogLine, C1ControlsRawOrInUtf8AreShownAsDots) {
  struct Case {
    std::string event;
    std::string logged;
  } cases[] = {
      {"\xc2\x9b"
       "2J\x9b"
       "2J",
       ".2J.2J"},  // CSI, encoded and raw
      {"\xc2\x9d"
       "0;x\xc2\x9c \x90q\x9c",
       ".0;x. .q."},                         // OSC ... ST, DCS ... ST
      {"\xc2\x80\xc2\x9f\x80\x9f", "...."},  // both ends of the range
      {"\xc2\xc2\x9b", "\xc2."},             // a lone lead byte stays
      {"\xe0\x82\x9b"
       "2J",
       "\xe0..2J"},                   // an overlong CSI is no character
      {"\xed\xa0\x80", "\xed\xa0."},  // nor is a surrogate
      {"\xc5\x81ukasz \xd1\x80\xe2\x82\xac \xf0\x9f\x82\xa1",
       "\xc5\x81ukasz \xd1\x80\xe2\x82\xac \xf0\x9f\x82\xa1"},
      {"\xc2\xa0\xc3\xbc \xe1\xb0\xdb",
       "\xc2\xa0\xc3\xbc \xe1\xb0\xdb"},  // UTF-8 and 437 above 9Fh
      {"M\x81ller", "M.ller"},            // 437's letters from 80h to 9Fh are C1 to a terminal
  };
  for (const Case& c : cases) {
    EXPECT_EQ(door::LogLine({2026, 12, 21, 1}, {0, 0, 0, 0}, 1, "x: " + c.event),
              "2026-12-21 00:00:00 node 1 x: " + c.logged)
        << c.event;
  }
}

// A DORINFO drop file of a caller on COM1 at 2400 bps with ANSI colour and 30 minutes.
constexpr const char* kDorinfo =
    "MY BBS\r\nSYSOP\r\nNAME\r\nCOM1\r\n2400 BAUD,N,8,1\r\n0\r\njo\x1bhn\r\nsmith\r\nTOWN\r\n"
    "2\r\n100\r\n30\r\n";

class DoorLogTest : public sysop_testing::SysopTest {
 protected:
  fakes::ScratchDir dir;

  // The visit from start-up to the ending, as the program runs it; its exit code.
  int Visit(const std::function<void(door::Door&)>& end) {
    // The new door has to exist before the line is bound, because the binding is to that door's
    // own link. /N3 makes this node 3, which is why the drop file is DORINFO3.DEF and the log
    // lines say "node 3".
    MakeDoor({"/S", "/N3"});
    fakes::BindFakeLine(door->link, line);
    // A halt inside the body comes back as RunProgram's return value, and the end line is in the
    // log by then, so a test can read the file straight after the visit.
    return platform::RunProgram(pc, [&] {
      door::DoorStart(*door, "MOONFLIP.CTL");
      end(*door);
    });
  }
  // A log that does not exist reads as no lines. Only the LF is taken off, so a CR before it would
  // stay and fail an exact comparison.
  std::vector<std::string> LogLines(const std::string& name = "logs/door.log") {
    std::vector<std::string> lines;
    std::istringstream in(dir.Slurp(name));
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
  }
};

TEST_F(DoorLogTest, AVisitLogsItsStartAndWhyItEnded) {
  // The name is built from two lines of kDorinfo, "jo\x1bhn" and "smith": joined, put in capitals,
  // and with the ESC shown as a dot.
  constexpr const char* kStart =
      "2026-12-20 12:00:00 node 3 start: JO.HN SMITH, QBBS, line COM1 (fossil), ANSI, 30 minutes";
  struct Way {
    const char* name;
    std::function<void(door::Door&)> end;
    int code;
    std::string endLine;
  } ways[] = {
      {"quit",
       [](door::Door& d) {
         // The reason must be set before the halt: the "plain halt" case below also leaves with
         // code 0, but without a reason it is logged as "end: exit code 0".
         d.ending = door::EndReason::kQuit;
         platform::Halt(0);
       },
       0, "end: quit"},
      {"run-time error",
       [](door::Door&) {
         throw platform::HaltRequest{101, "datafiles.cpp:52", "MOONFLIP.USR: No space left"};
       },
       101, "end: run-time error 101 at datafiles.cpp:52: MOONFLIP.USR: No space left"},
      {"time up",
       [](door::Door& d) {
         d.info.timeLeft = 0;
         door::GetKey(d);
       },
       0, "end: time limit"},
      {"carrier lost",
       [this](door::Door& d) {
         line.carrier = false;
         door::GetKey(d);
       },
       0, "end: carrier lost"},
      {"idle caller",
       [](door::Door& d) {
         // Nobody types, so the wait runs on the fake clock until the two minutes are over; the
         // test itself does not take that long.
         d.info.inactivityMinutes = 2;
         door::GetKey(d);
       },
       0, "end: inactivity"},
      {"plain halt", [](door::Door&) { platform::Halt(0); }, 0, "end: exit code 0"},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    dir.Put("MOONFLIP.CTL", "LOGFILE logs/door.log\r\n");
    dir.Put("DORINFO3.DEF", kDorinfo);
    // The log is appended to, so it is emptied for each case; otherwise the second case would find
    // four lines instead of two.
    dir.Put("logs/door.log", "");
    // The "carrier lost" case leaves the carrier off. Without a new line the idle caller after it
    // would be logged as a lost carrier.
    line = fakes::FakeLine{};
    // The idle case moves the clock on, while kStart expects each visit to begin at exactly
    // 12:00:00.
    clock.nowMs = 0;
    clock.SetTime(12, 0, 0);
    EXPECT_EQ(Visit(way.end), way.code);
    std::vector<std::string> lines = LogLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], kStart);
    // Only the end of the line is compared, since its time stamp depends on how long the visit
    // lasted.
    EXPECT_THAT(lines[1], ::testing::EndsWith(" node 3 " + way.endLine));
  }
}

TEST_F(DoorLogTest, StartUpErrorsAreLoggedAndWrittenToStandardErrorAfterTheScreen) {
  // After the message shown, the sysop's reports say where the door looked and why it stopped.
  const std::string control = platform::PathLookedAt("MOONFLIP.CTL");
  const std::string dorinfo = platform::PathLookedAt("DORINFO3.DEF");
  struct Case {
    const char* control;
    bool dropFile;
    std::string logged;  // empty: no log line
    std::string error;
  } cases[] = {
      {"LOGFILE door.log\r\nSTATUS YES\r\n", true,
       "node 3 end: start-up error: Invalid parameter (" + control + ", line 2: STATUS YES)",
       "ERROR: Invalid parameter\n" + control + ", line 2: STATUS YES\n"},
      {"LOGFILE door.log\r\n", false,
       "node 3 end: start-up error: Can't open DORINFO3.DEF (" + dorinfo +
           ": No such file or directory)",
       "ERROR: Can't open DORINFO3.DEF\n" + dorinfo + ": No such file or directory\n"},
      // Before the control file's LOGFILE is read there is no log; standard error still tells.
      {"STATUS YES\r\nLOGFILE door.log\r\n", true, "",
       "ERROR: Invalid parameter\n" + control + ", line 1: STATUS YES\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.control);
    std::remove("door.log");
    std::remove("DORINFO3.DEF");
    dir.Put("MOONFLIP.CTL", c.control);
    if (c.dropFile) dir.Put("DORINFO3.DEF", kDorinfo);
    display.log.clear();
    testing::internal::CaptureStderr();
    EXPECT_EQ(Visit([](door::Door&) {}), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.error);
    // The sysop's terminal was there, and saw the error before it was given back.
    EXPECT_THAT(display.LogWithoutRenders(),
                ElementsAre("bell", "bell", "bell", "bell", "restore"));
    std::vector<std::string> lines = LogLines("door.log");
    if (c.logged.empty()) {
      EXPECT_TRUE(lines.empty());
    } else {
      ASSERT_EQ(lines.size(), 1u);
      EXPECT_THAT(lines[0], HasSubstr(c.logged));
    }
  }
}

// Three lines fail here, those of the start, the game event and the end, yet standard error gets a
// single message. The second key is read after a failed write, which shows that the visit goes on.
TEST_F(DoorLogTest, ALogThatCannotBeWrittenNeverEndsAVisitAndIsReportedOnce) {
  dir.Put("MOONFLIP.CTL", "LOGFILE logs\r\n");
  dir.Put("DORINFO3.DEF", kDorinfo);
  std::filesystem::create_directory("logs");  // nothing can be appended to a directory
  line.incoming = {'a', 'b'};
  testing::internal::CaptureStderr();
  std::string keys;
  int code = Visit([&](door::Door& d) {
    keys += static_cast<char>(door::GetKey(d));
    door::LogEvent(d, "game: one more line that cannot be written");
    keys += static_cast<char>(door::GetKey(d));
    d.ending = door::EndReason::kQuit;
    platform::Halt(0);
  });
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Log file logs: Is a directory; its lines were not written\n");
  EXPECT_EQ(code, 0);
  EXPECT_EQ(keys, "ab");
  // The line is still drained and then closed at the end, in that order, although the log's end
  // line could not be written.
  EXPECT_THAT(line.Controls(), ElementsAre("open 1", "speed 2400", "drain", "close"));
}

}  // namespace
