/*
 * Tests how a BBSDEV.DRP drop file becomes door settings, in three stages: the parser on bytes
 * alone, the whole drop-file step on a fake machine with files in a scratch directory, and the
 * check of the handle the file names. Most parser cases start from a sound nineteen-line sample,
 * change a line or two with With, and join the lines with File, so a refusal can be pinned to its
 * line. RefusalOf turns each result into an optional text, so that success compares equal to
 * std::nullopt. The handle stage skips the parser and fills the settings by hand.
 */
#include "doorlayer/bbsdev.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "doorlayer/door.h"
#include "doorlayer/dropfile.h"
#include "fakes/environment.h"
#include "fakes/fake_pc.h"
#include "fakes/scratch_dir.h"

namespace {

using door::BbsdevInfo;
using door::DoorInfo;
using Channel = BbsdevInfo::Channel;

// The refusal of a read or a check, or nothing when it was sound.
std::optional<std::string> RefusalOf(const door::Checked& checked) {
  // Success is tested first, so error() is asked for only when there is a refusal to give.
  if (checked) return std::nullopt;
  return checked.error();
}

// The producers' samples, line by line as they write them today.
const std::vector<std::string> kNodeStdio = {
    "1.0", "stdio", "", "Moonwalker", "7", "80", "25", "Y", "N", "", "", "IBM437", "en-US",
    "Lunar BBS 1.4.2", "The Dark Side", "Wren", "sysop", "1", "N"};
const std::vector<std::string> kNodeSocket = {
    "1.0", "socket", "5", "Moonwalker", "7", "80", "25", "Y", "N", "", "", "IBM437", "en-US",
    "Lunar BBS 1.4.2", "The Dark Side", "Wren", "20", "2", "Y"};
const std::vector<std::string> kPythonStdio = {
    "1.0", "stdio", "", "tide pool", "u-77", "80", "24", "Y", "N", "", "", "IBM437", "en",
    "pyBBS 0.9", "Tide Pool", "Ann Lee", "10", "3", "Y"};
const std::vector<std::string> kCSocket = {
    "1.0", "socket", "5", "Mary Smith", "42", "80", "25", "Y", "N", "1.332",
    "2026-08-29T20:00:00Z", "IBM437", "en-US", "Veteran BBS 3.21", "Old Mill", "Tobias Quell",
    "cosysop", "4", "Y"};

std::string File(const std::vector<std::string>& lines, const char* end = "\r\n") {
  std::string bytes;
  for (const std::string& line : lines) bytes += line + end;
  return bytes;
}

// The number counts from 1, as the refusals do: 4 changes lines[3]. It must lie within the lines
// given. The vector is taken by value, so the shared samples stay as they are and calls can be
// nested to change several lines.
std::vector<std::string> With(std::vector<std::string> lines, int number, std::string text) {
  lines[static_cast<size_t>(number - 1)] = std::move(text);
  return lines;
}

TEST(BbsdevReader, TheProducersSamples) {
  struct Case {
    const char* what;
    std::vector<std::string> lines;
    Channel channel;
    // -1 stands for a sample without a handle; the handle is then not compared.
    int32_t handle;
    std::string first, last;
    uint16_t rows, level;
    uint8_t node;
    bool localScreen, drawsGlyphs, logoff;
  };
  const Case cases[] = {
      {"a Node.js BBS on standard streams", kNodeStdio, Channel::kStdio, -1, "Moonwalker", "",
       25, 65535, 1, false, false, false},
      {"the same sharing a socket", kNodeSocket, Channel::kSocket, 5, "Moonwalker", "", 25, 20, 2,
       true, false, false},
      {"a Python BBS", kPythonStdio, Channel::kStdio, -1, "tide", "pool", 24, 10, 3, true, false,
       false},
      {"a C BBS", kCSocket, Channel::kSocket, 5, "Mary", "Smith", 25, 65535, 4, true, true, true},
  };
  for (const Case& c : cases) {
    for (const char* end : {"\r\n", "\n"}) {
      // The first character tells the endings apart: CR LF begins with '\r', so only the bare LF
      // matches '\n'.
      SCOPED_TRACE(std::string(c.what) + (end[0] == '\n' ? ", LF" : ", CR LF"));
      // Made anew for each pass, so a value left by the sample before cannot make a check succeed.
      DoorInfo info;
      ASSERT_EQ(RefusalOf(door::ParseBbsdev(File(c.lines, end), info)), std::nullopt);
      // ASSERT, not EXPECT: the lines below dereference the optional.
      ASSERT_TRUE(info.bbsdev);
      EXPECT_EQ(info.bbsdev->channel, c.channel);
      if (c.handle >= 0) {
        EXPECT_EQ(info.bbsdev->handle, c.handle);
      }
      EXPECT_EQ(info.userFirstName, c.first);
      EXPECT_EQ(info.userLastName, c.last);
      EXPECT_EQ(info.bbsdev->userKey, c.lines[4]);
      EXPECT_EQ(info.bbsdev->columns, 80);
      EXPECT_EQ(info.bbsdev->rows, c.rows);
      EXPECT_EQ(info.graphicsLevel, 3);
      EXPECT_EQ(info.bbsdev->charset, platform::Charset::kCp437);
      EXPECT_EQ(info.accessLevel, c.level);
      EXPECT_EQ(info.nodeNumber, c.node);
      EXPECT_EQ(info.bbsdev->localScreen, c.localScreen);
      EXPECT_EQ(info.bbsdev->drawsGlyphs, c.drawsGlyphs);
      EXPECT_EQ(info.bbsdev->logoffTime.has_value(), c.logoff);
      EXPECT_FALSE(info.localMode);
      // Neither stdio nor a socket names a port, yet a remote caller still gets port 1; port 0 is
      // expected for the local channel in a test below.
      EXPECT_EQ(info.comPort, 1);
      EXPECT_EQ(info.bbsName, c.lines[14]);
    }
  }
}

// The producers' files as saved in the fixtures (the fuzzer's seeds too) read as they are.
TEST(BbsdevReader, TheSavedSamplesRead) {
  const std::filesystem::path dir = std::filesystem::path(MOONFLIP_TEST_DATA) / "dropfiles/bbsdev";
  int read = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    SCOPED_TRACE(entry.path().filename().string());
    DoorInfo info;
    EXPECT_EQ(RefusalOf(door::ParseBbsdev(fakes::ScratchDir::Slurp(entry.path().string()), info)),
              std::nullopt);
    ++read;
  }
  // Without the count, an empty directory would pass with nothing read. Adding or removing a
  // sample means changing this number.
  EXPECT_EQ(read, 5);
  DoorInfo info;
  // Read again by name, because a directory is listed in no fixed order and the info of the loop
  // is gone.
  ASSERT_EQ(RefusalOf(door::ParseBbsdev(fakes::ScratchDir::Slurp((dir / "utf8-uart.drp").string()),
                                        info)),
            std::nullopt);
  EXPECT_EQ(info.bbsdev->charset, platform::Charset::kUtf8);
  // 0x89 is e with diaeresis in code page 437, and 0x81 below is u with diaeresis: the file's
  // UTF-8 is already converted in the door's fields.
  EXPECT_EQ(info.userFirstName, "Zo\x89");
  EXPECT_EQ(info.bbsName, "Die M\x81hle");
  EXPECT_EQ(info.comPort, 1);
  EXPECT_FALSE(info.useFossil);
  // 2026-08-29T20:00:00Z in seconds since 1970, the same moment as in the date test below.
  EXPECT_EQ(info.bbsdev->logoffTime, 1788033600);
}

// What line 2 and 3 choose, and the names and character sets as the door takes them.
TEST(BbsdevReader, ChannelsNamesAndCharacterSets) {
  struct Case {
    // Pairs of a line number, counted from 1, and its new text, applied to the stdio sample.
    std::vector<std::pair<int, std::string>> changes;
    bool localMode;
    uint8_t comPort;
    bool useFossil;
  };
  // The door's ports count from 1 but the file's FOSSIL ports from 0, so "0" gives 1 and "2" gives
  // 3. A UART is known by its address and interrupt together: 03F8,4 is port 1 and 02E8,3 is port
  // 4.
  const Case ports[] = {
      {{{2, "local"}, {3, ""}}, true, 0, true},
      {{{2, "uart"}, {3, "03F8,4"}}, false, 1, false},
      {{{2, "uart"}, {3, "02E8,3"}}, false, 4, false},
      {{{2, "fossil"}, {3, "0"}}, false, 1, true},
      {{{2, "fossil"}, {3, "2"}}, false, 3, true},
  };
  for (const Case& c : ports) {
    std::vector<std::string> lines = kNodeStdio;
    for (const auto& [n, text] : c.changes) lines = With(lines, n, text);
    SCOPED_TRACE(lines[1] + " " + lines[2]);
    DoorInfo info;
    ASSERT_EQ(RefusalOf(door::ParseBbsdev(File(lines), info)), std::nullopt);
    EXPECT_EQ(info.localMode, c.localMode);
    EXPECT_EQ(info.comPort, c.comPort);
    EXPECT_EQ(info.useFossil, c.useFossil);
  }
  // UTF-8 names in code page 437, "?" for what it lacks; sysop and cosysop the highest level.
  DoorInfo info;
  // The first blank ends the first name and the rest is the last name, its own blank included. The
  // snowman has no place in code page 437 and becomes "?". The literals must reach the parser as
  // UTF-8, so this source has to be kept in that encoding.
  ASSERT_EQ(RefusalOf(door::ParseBbsdev(
                File(With(With(kNodeStdio, 4, "Jürgen Ölß ☃"), 16, "Zoë Quell")), info)),
            std::nullopt);
  EXPECT_EQ(info.userFirstName, "J\x81rgen");
  EXPECT_EQ(info.userLastName, "\x99l\xe1 ?");
  EXPECT_EQ(info.sysopFirstName, "Zo\x89");
  // The same info is read into again and again, so each read has to replace the character set that
  // the one before left: first from code page 437 to UTF-8, then back in the next loop.
  for (const char* name : {"UTF-8", "utf-8", "csUTF8"}) {
    ASSERT_EQ(RefusalOf(door::ParseBbsdev(File(With(kNodeStdio, 12, name)), info)), std::nullopt)
        << name;
    EXPECT_EQ(info.bbsdev->charset, platform::Charset::kUtf8) << name;
  }
  for (const char* name : {"CP437", "437", "csPC8CodePage437", "ibm437"}) {
    ASSERT_EQ(RefusalOf(door::ParseBbsdev(File(With(kNodeStdio, 12, name)), info)), std::nullopt)
        << name;
    EXPECT_EQ(info.bbsdev->charset, platform::Charset::kCp437) << name;
  }
}

// Every file that breaks the format is refused, by its line.
TEST(BbsdevReader, BrokenFilesAreRefusedByTheirLine) {
  struct Case {
    std::string bytes;
    std::string message;  // the start of the refusal
  };
  const std::string good = File(kNodeStdio);
  const Case cases[] = {
      {"", "BBSDEV.DRP line 1: is missing: the file has 0 of its 19 lines"},
      {File({"1.0", "stdio"}), "BBSDEV.DRP line 3: is missing: the file has 2 of its 19 lines"},
      {good + "extra\r\n", "BBSDEV.DRP line 20: is one more than the file's 19 lines"},
      {"\xEF\xBB\xBF" + good, "BBSDEV.DRP line 1: begins with a byte-order mark"},
      {File(With(kNodeStdio, 1, "2.0")), "BBSDEV.DRP line 1: \"2.0\" is not a version"},
      {File(With(kNodeStdio, 2, "modem")), "BBSDEV.DRP line 2: \"modem\" is not a communications"},
      {File(With(kNodeStdio, 2, "STDIO")), "BBSDEV.DRP line 2: \"STDIO\" is not a communications"},
      {File(With(kNodeStdio, 3, "5")), "BBSDEV.DRP line 3: \"5\" must be empty for stdio"},
      {File(With(kNodeSocket, 3, "")), "BBSDEV.DRP line 3: \"\" is not a handle"},
      {File(With(kNodeSocket, 3, "-1")), "BBSDEV.DRP line 3: \"-1\" is not a handle"},
      {File(With(kNodeSocket, 3, "99999999999")), "BBSDEV.DRP line 3: \"99999999999\" is not"},
      {File(With(With(kNodeStdio, 2, "uart"), 3, "03f8,4")), "BBSDEV.DRP line 3: \"03f8,4\" is not"},
      {File(With(With(kNodeStdio, 2, "uart"), 3, "03F8,3")), "BBSDEV.DRP line 3: \"03F8,3\" is not"},
      {File(With(With(kNodeStdio, 2, "uart"), 3, "0500,5")), "BBSDEV.DRP line 3: \"0500,5\" is not"},
      {File(With(With(kNodeStdio, 2, "fossil"), 3, "4")), "BBSDEV.DRP line 3: \"4\" is not a FOSSIL"},
      {File(With(kNodeStdio, 4, "")), "BBSDEV.DRP line 4: is empty"},
      {File(With(kNodeStdio, 4, "Mo\x1b[2Jon")), "BBSDEV.DRP line 4: holds a control character"},
      {File(With(kNodeStdio, 4, "Mo\xC2\x9Bon")), "BBSDEV.DRP line 4: holds a control character"},
      {File(With(kNodeStdio, 4, "Mo\xFFon")), "BBSDEV.DRP line 4: is not UTF-8"},
      {File(With(kNodeStdio, 6, "0")), "BBSDEV.DRP line 6: \"0\" is not a screen width"},
      {File(With(kNodeStdio, 7, "25 ")), "BBSDEV.DRP line 7: \"25 \" is not a screen height"},
      {File(With(kNodeStdio, 8, "y")), "BBSDEV.DRP line 8: \"y\" is not Y or N"},
      {File(With(kNodeStdio, 9, "")), "BBSDEV.DRP line 9: \"\" is not Y or N"},
      {File(With(kNodeStdio, 11, "2026-08-29 20:00")), "BBSDEV.DRP line 11: \"2026-08-29 20:00\""},
      {File(With(kNodeStdio, 11, "2026-02-30T20:00:00Z")), "BBSDEV.DRP line 11:"},
      {File(With(kNodeStdio, 11, "2026-08-29T20:00:00")), "BBSDEV.DRP line 11:"},
      {File(With(kNodeStdio, 12, "ISO-8859-1")), "BBSDEV.DRP line 12: \"ISO-8859-1\" is a character"},
      {File(With(kNodeStdio, 12, "US-ASCII")), "BBSDEV.DRP line 12: \"US-ASCII\" is a character"},
      {File(With(kNodeStdio, 13, "en_US")), "BBSDEV.DRP line 13: \"en_US\" is not a language"},
      {File(With(kNodeStdio, 17, "admin")), "BBSDEV.DRP line 17: \"admin\" is not an access"},
      {File(With(kNodeStdio, 17, "70000")), "BBSDEV.DRP line 17: \"70000\" is not an access"},
      {File(With(kNodeStdio, 18, "256")), "BBSDEV.DRP line 18: \"256\" is not a node"},
      {File(With(kNodeStdio, 19, "yes")), "BBSDEV.DRP line 19: \"yes\" is not Y or N"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    DoorInfo info;
    std::optional<std::string> refusal = RefusalOf(door::ParseBbsdev(c.bytes, info));
    ASSERT_TRUE(refusal);
    // Only the start is compared, so the explanation that follows may be reworded freely; the
    // whole text is printed on a mismatch.
    EXPECT_EQ(refusal->substr(0, c.message.size()), c.message) << *refusal;
    // Holds for a fault on the last line too: a refused file must not leave a half-filled bbsdev
    // behind.
    EXPECT_FALSE(info.bbsdev);
  }
}

TEST(BbsdevReader, Rfc3339DatesAndTimes) {
  // An offset is taken off to reach UTC: 22:00 at +02:00 and 15:30 at -04:30 are both 20:00Z. A
  // fraction is dropped, and second 60 counts as 59, hence 1788033600 + 59. February 29 is sound
  // in 2028 but not in 2027.
  const std::pair<const char*, std::optional<int64_t>> cases[] = {
      {"1970-01-01T00:00:00Z", 0},
      {"2026-08-29T20:00:00Z", 1788033600},
      {"2026-08-29T22:00:00+02:00", 1788033600},
      {"2026-08-29T15:30:00-04:30", 1788033600},
      {"2026-08-29t20:00:00.250z", 1788033600},
      {"2028-02-29T00:00:00Z", 1835395200},
      {"2026-08-29T20:00:60Z", 1788033659},  // a leap second: its minute's last
      {"2027-02-29T00:00:00Z", std::nullopt},
      {"2026-08-29T24:00:00Z", std::nullopt},
      {"2026-08-29T20:00Z", std::nullopt},
      {"2026-08-29T20:00:00+0200", std::nullopt},
      {"2026-08-29T20:00:00.Z", std::nullopt},
      {"2026-08-29T20:00:00Z ", std::nullopt},
  };
  for (const auto& [text, seconds] : cases) EXPECT_EQ(door::Rfc3339Seconds(text), seconds) << text;
}

// The whole drop-file step: the file found by the BBS's variable or in the drop path, the
// minutes from the logoff time by the door's clock, a refusal as a start-up error.
struct Rig {
  // Declared before the door, which is built on machine.pc: members are made in this order and
  // destroyed in reverse, so the machine outlives the door.
  fakes::FakePc machine;
  door::Door door{machine.pc, {}};
  // Empty when the step returned, otherwise the exit code with which it ended the program.
  std::optional<int> Read() {
    return fakes::HaltCodeOf([this] { door::ReadDropFile(door); });
  }
};

TEST(BbsdevStep, FoundByItsVariableTimedByTheClockRefusedByLine) {
  fakes::ScratchDir dir;
  // The fake clock: 2026-12-20 12:00:00, taken as UTC.
  fakes::ScratchDir::Put("elsewhere/drop.file",
                         File(With(kNodeStdio, 11, "2026-12-20T13:30:59+01:00")));
  // The two files end at different times, so the minutes tell which was read. This one leaves 45
  // minutes and 30 seconds, counted as 45; the other, 13:30:59 at +01:00, is 12:30:59Z and counts
  // as 30.
  fakes::ScratchDir::Put("BBSDEV.DRP", File(With(kNodeStdio, 11, "2026-12-20T12:45:30Z")));
  struct Case {
    std::optional<std::string> variable;
    uint16_t maxTime;
    int16_t minutes;
  };
  const Case cases[] = {
      {std::nullopt, 999, 45},                          // BBSDEV.DRP in /P
      {dir.Path("elsewhere/drop.file").string(), 999, 30},  // where the variable says
      {std::nullopt, 20, 20},                           // MAXTIME caps it as ever
  };
  for (const Case& c : cases) {
    // Has to live until the read below is done, so it is a named variable and not a temporary.
    fakes::ScopedVariable variable(door::kBbsdevVariable, c.variable);
    Rig rig;
    rig.door.info.bbsType = door::kBbsdev;
    rig.door.info.dropPath = dir.Path() + "/";
    rig.door.info.maxTime = c.maxTime;
    ASSERT_EQ(rig.Read(), std::nullopt);
    EXPECT_EQ(rig.door.info.timeLeft, c.minutes);
    // The step puts the name in capitals; the parser by itself leaves it as "Moonwalker".
    EXPECT_EQ(rig.door.info.userFirstName, "MOONWALKER");
    ASSERT_TRUE(rig.door.info.dropFileBinding);  // stdio: standard input and output
    EXPECT_EQ(rig.door.info.dropFileBinding->kind, platform::Binding::Kind::kStdio);
  }
  // No limit is a day, capped by MAXTIME; a time gone by leaves none.
  for (const auto& [logoff, minutes] :
       {std::pair<std::string, int16_t>{"", 999}, {"2026-12-20T11:00:00Z", 0}}) {
    fakes::ScratchDir::Put("BBSDEV.DRP", File(With(kNodeStdio, 11, logoff)));
    Rig rig;
    rig.door.info.bbsType = door::kBbsdev;
    rig.door.info.dropPath = dir.Path() + "/";
    ASSERT_EQ(rig.Read(), std::nullopt);
    EXPECT_EQ(rig.door.info.timeLeft, minutes) << logoff;
  }
  // A broken file: the start-up error names its line.
  fakes::ScratchDir::Put("BBSDEV.DRP", File(With(kNodeStdio, 2, "modem")));
  Rig rig;
  rig.door.info.bbsType = door::kBbsdev;
  rig.door.info.dropPath = dir.Path() + "/";
  // A start-up error ends the program with code 0, which differs from the empty result of a step
  // that returned. The code does not say what went wrong, so the screen is searched for the
  // message.
  EXPECT_EQ(rig.Read(), 0);
  bool shown = false;
  // Any row will do, so the test does not depend on where the error is printed.
  for (int row = 1; row <= rig.door.pc.screen.Rows(); ++row) {
    shown = shown || rig.door.pc.screen.RowText(row).find("ERROR: BBSDEV.DRP line 2: \"modem\"") !=
                         std::string::npos;
  }
  EXPECT_TRUE(shown);
}

// A handle must be the caller's, of the kind line 2 names.
TEST(BbsdevStep, TheHandleMustBeOfItsKind) {
  using platform::HandleKind;
  struct Case {
    const char* what;
    Channel channel;
    door::HandleFound found;
    bool windows;
    std::optional<std::string> error;  // the refusal's end, or none for the handle's binding
  };
  // What was found out about the handle is passed in as plain values, as is the platform, so no
  // descriptor is opened and the Windows rule can be tested anywhere. The same terminal handle is
  // accepted as winserial with windows true and refused with it false. The second value of the
  // braces marks a handle the door opened itself, the third the sysop's terminal; either is
  // refused even when the kind fits.
  const Case cases[] = {
      {"a socket", Channel::kSocket, {HandleKind::kSocket, false, false}, false, std::nullopt},
      {"a serial device", Channel::kSerial, {HandleKind::kTerminal, false, false}, false,
       std::nullopt},
      {"a COM handle on Windows", Channel::kWinSerial, {HandleKind::kTerminal, false, false}, true,
       std::nullopt},
      {"winserial here", Channel::kWinSerial, {HandleKind::kTerminal, false, false}, false,
       "serial, a serial device's descriptor"},
      {"not open", Channel::kSocket, {HandleKind::kNotOpen, false, false}, false, "is not open"},
      {"the door's own", Channel::kSocket, {HandleKind::kSocket, true, false}, false,
       "opened itself"},
      {"a pipe for a socket", Channel::kSocket, {HandleKind::kPipe, false, false}, false,
       "is not a socket"},
      {"a socket for a serial device", Channel::kSerial, {HandleKind::kSocket, false, false},
       false, "is not a serial device"},
      {"the sysop's terminal", Channel::kSerial, {HandleKind::kTerminal, false, true}, false,
       "is the sysop's terminal"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DoorInfo info;
    // Filled by hand instead of parsed, so that only the handle check is under test.
    info.bbsdev = BbsdevInfo{};
    info.bbsdev->channel = c.channel;
    info.bbsdev->handle = 6;
    std::optional<std::string> error =
        RefusalOf(door::ResolveBbsdevLine(info, c.found, true, c.windows));
    if (c.error) {
      ASSERT_TRUE(error);
      EXPECT_NE(error->find(*c.error), std::string::npos) << *error;
      // A refused handle must leave no binding that a later step could take up.
      EXPECT_FALSE(info.dropFileBinding);
    } else {
      EXPECT_EQ(error, std::nullopt);
      ASSERT_TRUE(info.dropFileBinding);
      EXPECT_EQ(info.dropFileBinding->kind, platform::Binding::Kind::kFd);
      // The binding has to carry the very number the file gave, 6 as set above.
      EXPECT_EQ(info.dropFileBinding->fd, 6);
    }
  }
}

}  // namespace
