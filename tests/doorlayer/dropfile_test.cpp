// The drop-file step: every reader against a file as its BBS writes it (CR LF and LF forms),
// the quirks of each format, the shared steps and the port rules as tables of bytes in and fields
// out; then opening the file, the failure messages, the logons, and damaged input that must never
// bring the door down.
#include "doorlayer/dropfile.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "doorlayer/door.h"
#include "doorlayer/doorinfo.h"
#include "doorlayer/droplayout.h"
#include "doorlayer/dropreaders.h"
#include "doorlayer/mbf.h"
#include "doorlayer/settings.h"
#include "platform/dos/files.h"
#include "platform/line/binding.h"
#include "fakes/fake_pc.h"
#include "fakes/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using door::DoorInfo;

// The value ends in a slash so that a fixture's relative path can be appended directly, and so
// that kFixtures plus a directory also serves as a dropPath, which must end in a separator.
const std::string kFixtures = std::string(MOONFLIP_TEST_DATA) + "/dropfiles/";

// The record after the bytes are parsed as the drop file of the type, from the record given.
DoorInfo ParseAs(uint8_t bbsType, std::string_view bytes, DoorInfo info = {}) {
  // The record came in by value, so setting the type here leaves the caller's copy alone and one
  // prepared record can serve several cases.
  info.bbsType = bbsType;
  // This is EXPECT and not ASSERT because a fatal assertion returns without a value, which a
  // function returning a DoorInfo does not allow. When the parse fails the failure is recorded and
  // the record is returned as it stands.
  EXPECT_TRUE(door::ParseDropFile(bytes, info));
  return info;
}

// A fresh machine and door for one run of the whole drop-file step, file opening included.
struct Rig {
  // The machine must stay declared before the door: members are built in declaration order, and
  // the door is built on machine.pc. For the same reason the door is destroyed first.
  fakes::FakePc machine;
  door::Door door{machine.pc, {}};

  // Runs ReadDropFile; the exit code when it ended the program, nothing when it returned.
  std::optional<int> Read() {
    return fakes::HaltCodeOf([this] { door::ReadDropFile(door); });
  }

  // The first row of the local screen that holds the text, or 0.
  int RowShowing(const std::string& text) const {
    // Rows count from 1, which leaves 0 free to mean that no row holds the text. The tests compare
    // with 0 for that, and compare two results to check which message stands higher on the screen.
    const auto& screen = door.pc.screen;
    for (int row = 1; row <= screen.Rows(); ++row) {
      if (screen.RowText(row).find(text) != std::string::npos) return row;
    }
    return 0;
  }
};

// The scratch directory as dropPath holds it: ending in a separator.
std::string DropPath(const fakes::ScratchDir& dir) {
  return dir.Path() + "/";
}

// The last line gets its CR LF as well, so a file made here ends with a finished line. An empty
// string in the list becomes an empty line and keeps the lines after it at their numbers.
std::string CrLfLines(const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\r\n";
  return bytes;
}

std::string ReadFixture(const std::string& relative) {
  // Binary mode keeps CR LF and Ctrl-Z bytes as they are in the file; text mode on Windows would
  // change them before the reader sees them. A file that can't be opened gives an empty string and
  // no error here, so it shows up later as wrong fields.
  std::ifstream in(kFixtures + relative, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The lines of a fixture written with LF line ends.
std::vector<std::string> FixtureLines(const std::string& relative) {
  const std::string text = ReadFixture(relative);
  std::vector<std::string> lines;
  size_t start = 0;
  // A final LF adds no empty line: "a\nb\n" gives "a" from 0 to 1, "b" from 2 to 3, and then start
  // is 4, the size, which ends the loop. Empty lines in between are kept, since they hold places
  // that the readers count. A CR would stay on the end of its line, which is why the callers use
  // the lf fixtures.
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    // A last line without LF is taken up to the end of the text; start then goes one past the
    // size, which also ends the loop.
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// The fields of a reader's record that one case expects to differ from its test's base.
struct Change {
  // An empty optional means that the base's value stands, which differs from a change to 0, false
  // or "". The cases name their fields with designated initializers, and those must follow the
  // order of declaration here, so moving a field can break the cases that use it.
  std::optional<std::string> userFirstName{}, userLastName{};
  std::optional<uint16_t> accessLevel{};
  std::optional<int16_t> timeLeft{};
  std::optional<uint8_t> comPort{};
  std::optional<uint16_t> baudRate{};
  std::optional<bool> localMode{};
  std::optional<uint8_t> graphicsLevel{};
  std::optional<bool> ansiOn{};
  std::optional<std::string> bbsName{}, sysopFirstName{}, sysopLastName{};
};

// An expected record: the base with the case's changes.
DoorInfo Changed(DoorInfo base, const Change& change) {
  // The lambda is generic because the fields differ in type; it assigns only when the optional
  // holds a value. A field added to Change needs its own call below, or a case that sets it
  // changes nothing. It also needs a line in ExpectCaller, or it is not compared.
  auto take = [](auto& field, const auto& value) {
    if (value) field = *value;
  };
  take(base.userFirstName, change.userFirstName);
  take(base.userLastName, change.userLastName);
  take(base.accessLevel, change.accessLevel);
  take(base.timeLeft, change.timeLeft);
  take(base.comPort, change.comPort);
  take(base.baudRate, change.baudRate);
  take(base.localMode, change.localMode);
  take(base.graphicsLevel, change.graphicsLevel);
  take(base.ansiOn, change.ansiOn);
  take(base.bbsName, change.bbsName);
  take(base.sysopFirstName, change.sysopFirstName);
  take(base.sysopLastName, change.sysopLastName);
  return base;
}

// The door's record before any drop file, each compared field as the door has it: what a reader
// leaves alone keeps these.
DoorInfo Defaults() {
  // The values are spelled out and not taken from a fresh DoorInfo, so a changed default in the
  // record makes the tests fail where a reader leaves that field alone. The port 1 stands for the
  // configured port and is what a reader without a port line ends up with.
  return Changed({}, {.userFirstName = "",
                      .userLastName = "",
                      .accessLevel = 0,
                      .timeLeft = 0,
                      .comPort = 1,
                      .baudRate = 0,
                      .localMode = false,
                      .graphicsLevel = 0,
                      .ansiOn = false,
                      .bbsName = "The Not-Yet-Named bbs",
                      .sysopFirstName = "TOBIAS",
                      .sysopLastName = "QUELL"});
}

// Every field a reader writes, compared for whole results.
void ExpectCaller(const DoorInfo& info, const DoorInfo& want) {
  // EXPECT is used throughout so that one run shows every field that differs. The comm type,
  // handle, node number and binding are not compared here; the tests that depend on them check
  // them on their own.
  EXPECT_EQ(info.userFirstName, want.userFirstName);
  EXPECT_EQ(info.userLastName, want.userLastName);
  EXPECT_EQ(info.accessLevel, want.accessLevel);
  EXPECT_EQ(info.timeLeft, want.timeLeft);
  EXPECT_EQ(info.comPort, want.comPort);
  EXPECT_EQ(info.baudRate, want.baudRate);
  EXPECT_EQ(info.localMode, want.localMode);
  EXPECT_EQ(info.graphicsLevel, want.graphicsLevel);
  EXPECT_EQ(info.ansiOn, want.ansiOn);
  EXPECT_EQ(info.bbsName, want.bbsName);
  EXPECT_EQ(info.sysopFirstName, want.sysopFirstName);
  EXPECT_EQ(info.sysopLastName, want.sysopLastName);
}

// A caller in ANSI colour (graphics 3), the base of a test's cases: the fields not given as
// before any drop file.
DoorInfo AnsiCaller(const std::string& first, const std::string& last, uint16_t accessLevel,
                    int16_t minutes, uint16_t baudRate, std::optional<uint8_t> comPort = {}) {
  return Changed(Defaults(), {.userFirstName = first,
                              .userLastName = last,
                              .accessLevel = accessLevel,
                              .timeLeft = minutes,
                              .comPort = comPort,
                              .baudRate = baudRate,
                              .graphicsLevel = 3,
                              .ansiOn = true});
}

// The caller of the DOOR.SYS fixture, the base of the tests that change its lines.
DoorInfo DoorSysCaller() { return AnsiCaller("MARY", "ANNSMITH", 110, 59, 19200); }

// ---------------------------------------------------------------------------------------------
// Each format's file as its BBS writes it.

TEST(DropFileFixtures, EveryReaderFillsTheCallerFromItsFile) {
  struct Case {
    std::string file;  // under the fixtures, without its line-end form
    uint8_t bbsType;
    Change want;  // from the base
  };
  const DoorInfo base = AnsiCaller("MARY", "ANNSMITH", 50, 45, 2400);
  // DORINFO1.DEF reads the same under both of its codes.
  const Change dorinfo = {.userLastName = "SMITH",
                          .accessLevel = 100,
                          .comPort = 2,
                          .graphicsLevel = 2,
                          .ansiOn = false};
  const std::vector<Case> cases = {
      {"dorinfo/DORINFO1.DEF", door::kDorinfo, dorinfo},
      {"dorinfo/DORINFO1.DEF", door::kRbbs, dorinfo},
      // The older PCBOARD.SYS names no port: the configured one (here the default 1) is used.
      {"pcboard12/PCBOARD.SYS",
       door::kPcBoard12,
       {.userLastName = "SMITH", .accessLevel = 0, .timeLeft = 55, .baudRate = 9600}},
      {"wwiv/CHAIN.TXT",
       door::kWwiv,
       {.accessLevel = 80,
        .comPort = 2,
        .baudRate = 14400,
        .bbsName = "Night Owl BBS",
        .sysopFirstName = "Ann",
        .sysopLastName = "Lee"}},
      {"phoenix/INFO.BBS",
       door::kPhoenix,
       {.userLastName = "ANN SMITH", .timeLeft = 30, .baudRate = 9600}},
      {"wildcat/CALLINFO.BBS",
       door::kWildcat,
       {.userLastName = "ANN SMITH", .accessLevel = 60, .timeLeft = 40, .comPort = 3}},
      {"pcboard14/PCBOARD.SYS",
       door::kPcBoard14,
       {.userLastName = "ANN SMITH", .timeLeft = 62, .baudRate = 9600}},
      {"doorsys/DOOR.SYS", door::kDoorSys, {.accessLevel = 110, .timeLeft = 59, .baudRate = 19200}},
      {"spitfire/SFDOORS.DAT", door::kSpitfire, {.accessLevel = 40, .timeLeft = 35, .comPort = 2}},
      {"2am/JUMPER.DAT",
       door::kTwoAm,
       {.userLastName = "SMITH",
        .accessLevel = 0,
        .timeLeft = 25,
        .comPort = 4,
        .baudRate = 9600,
        .graphicsLevel = 2,
        .ansiOn = false}},
      // A caller on a handle is on COM1 until the handle is resolved.
      {"door32/DOOR32.SYS", door::kDoor32, {.baudRate = 38400}},
  };
  for (const Case& c : cases) {
    const size_t slash = c.file.find('/');
    const bool binary = c.file.rfind("pcboard", 0) == 0;
    for (std::string form :
         binary ? std::vector<std::string>{""} : std::vector<std::string>{"crlf/", "lf/"}) {
      const std::string path = c.file.substr(0, slash + 1) + form + c.file.substr(slash + 1);
      SCOPED_TRACE(path + " as code " + std::to_string(c.bbsType));
      ExpectCaller(ParseAs(c.bbsType, ReadFixture(path)), Changed(base, c.want));
    }
  }
}

TEST(DropFileFixtures, TextReadersTakeMixedLineEndsAndStopAtCtrlZ) {
  // A file pieced together by a server that mixes line ends, with junk after a Ctrl-Z.
  const std::vector<std::string> lines = FixtureLines("doorsys/lf/DOOR.SYS");
  // A fatal check, because the loop below indexes the first 20 lines and would run past the end of
  // a shorter list.
  ASSERT_EQ(lines.size(), 52u);
  // The order matters where a line is empty. After a lone CR comes CR LF, giving "\r\r\n", still
  // two line ends; with LF next, an empty line would turn the pair into a single CR LF and shift
  // every later line.
  const char* ends[] = {"\r\n", "\n", "\r"};
  std::string mixed;
  for (size_t i = 0; i < 20; ++i) mixed += lines[i] + ends[i % 3];
  // The literal is in two pieces because C is a hex digit: written as one, the escape would go on
  // into "COM9" instead of ending after 1a.
  mixed +=
      "\x1a"
      "COM9:\r\nGARBAGE\r\n";
  ExpectCaller(ParseAs(door::kDoorSys, mixed), DoorSysCaller());
}

// ---------------------------------------------------------------------------------------------
// The quirks of each format, each on a small file made for it.

// A DORINFO file with some of its lines replaced (line numbers from 1).
std::string Dorinfo(std::vector<std::pair<int, std::string>> changes) {
  // The lines that the cases replace are 4 for the port, 5 for the speed, 7 and 8 for the caller's
  // names, 10 for graphics, 11 for the access level and 12 for the minutes. The others stand so
  // that these keep their numbers.
  std::vector<std::string> lines = {"NIGHT OWL BBS",
                                    "ANN",
                                    "LEE",
                                    "COM1",
                                    "9600 BAUD,N,8,1",
                                    " 0",
                                    "Bob",
                                    "Jones",
                                    "Town",
                                    "2",
                                    "10",
                                    "30",
                                    "-1"};
  // The number has to lie between 1 and 13, since nothing checks it before it becomes an index.
  // Where a number is given twice, the later text wins.
  for (auto& [number, text] : changes) lines[number - 1] = text;
  return CrLfLines(lines);
}

TEST(DorinfoReader, LineQuirks) {
  struct Case {
    const char* what;
    std::string file;
    bool color1;
    Change want;  // from the base
  };
  const std::string longName(40, 'x');
  const DoorInfo base = AnsiCaller("BOB", "JONES", 10, 30, 9600);
  const std::vector<Case> cases = {
      {"COM0 and 0 BAUD is local",
       Dorinfo({{4, "COM0"}, {5, "0 BAUD"}}),
       false,
       {.comPort = 0, .baudRate = 0, .localMode = true}},
      {"a speed line LOCAL is local",
       Dorinfo({{5, "LOCAL"}}),
       false,
       {.baudRate = 0, .localMode = true}},
      {"38400 BAUD", Dorinfo({{5, "38400 BAUD"}}), false, {.baudRate = 38400}},
      {"speed in lower case, one leading space",
       Dorinfo({{5, " 2400 baud,N,8,1"}}),
       false,
       {.baudRate = 2400}},
      {"a bare number is the speed", Dorinfo({{5, "57600"}}), false, {.baudRate = 57600}},
      {"a number followed by the line format",
       Dorinfo({{5, "19200,N,8,1"}}),
       false,
       {.baudRate = 19200}},
      {"a bare 0 is local", Dorinfo({{5, "0"}}), false, {.baudRate = 0, .localMode = true}},
      {"no number at the start is local",
       Dorinfo({{5, "BAUD 2400"}}),
       false,
       {.baudRate = 0, .localMode = true}},
      {"graphics 1 is the middle level",
       Dorinfo({{10, "1"}}),
       false,
       {.graphicsLevel = 2, .ansiOn = false}},
      {"graphics 1 with COLOR1 is colour", Dorinfo({{10, "1"}}), true, {}},
      {"graphics 0 is plain text",
       Dorinfo({{10, "0"}}),
       false,
       {.graphicsLevel = 1, .ansiOn = false}},
      {"number lines are trimmed",
       Dorinfo({{10, " 2  "}, {11, " 255 "}, {12, "60   "}}),
       false,
       {.accessLevel = 255, .timeLeft = 60}},
      {"names are upper-cased and cut to 30",
       Dorinfo({{7, longName}, {8, "o'neil-smith"}}),
       false,
       {.userFirstName = std::string(30, 'X'), .userLastName = "O'NEIL-SMITH"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DoorInfo info;
    info.color1 = c.color1;
    ExpectCaller(ParseAs(door::kDorinfo, c.file, info), Changed(base, c.want));
  }
}

TEST(DorinfoReader, NodeNumberNamesTheFile) {
  fakes::ScratchDir dir;
  fakes::ScratchDir::Put("DORINFO12.DEF", Dorinfo({{7, "Twelve"}}));
  {
    Rig rig;
    rig.door.info.bbsType = door::kDorinfo;
    rig.door.info.nodeNumber = 12;
    rig.door.info.dropPath = DropPath(dir);
    // This one is fatal: if the door halted, the name checks below would say nothing about which
    // file was read.
    ASSERT_EQ(rig.Read(), std::nullopt);
    // "Twelve" stands in this file alone, so the name shows that node 12 led to DORINFO12.DEF.
    EXPECT_EQ(rig.door.info.userFirstName, "TWELVE");
    EXPECT_EQ(rig.door.info.nodeNumber, 12);
  }
  {
    // Node 1 looks for DORINFO1.DEF only, and says so.
    Rig rig;
    rig.door.info.bbsType = door::kRbbs;
    rig.door.info.dropPath = DropPath(dir);
    // A missing file ends the program with exit code 0, unlike a short PCBOARD.SYS, which ends it
    // with 100. The directory holds DORINFO12.DEF at this moment, so a search by prefix would
    // wrongly succeed.
    EXPECT_EQ(rig.Read(), 0);
    EXPECT_NE(rig.RowShowing("ERROR: Can't open DORINFO1.DEF"), 0);
  }
}

// CALLINFO.BBS's port line as the layout writes it ("COM2") and as some BBSes do (a bare "2").
TEST(InfoAndCallinfoReaders, CallinfoPortWithOrWithoutCom) {
  const std::pair<const char*, uint8_t> cases[] = {{"COM2", 2}, {"com3", 3}, {"2", 2}, {"", 0}};
  for (const auto& [written, port] : cases) {
    SCOPED_TRACE(written);
    std::vector<std::string> lines(31, "");
    lines[0] = "BOB";
    lines[27] = "REMOTE";
    lines[28] = written;
    EXPECT_EQ(ParseAs(door::kWildcat, CrLfLines(lines)).comPort, port);
  }
}

// A drop file that calls the visit local, as BBSes write it for a door on the caller's own
// terminal: a binding the sysop gave for the caller's port makes the visit remote, on COM1 when
// the file names port 0 (or on FORCECOM's port); without one it stays local, and its keyboard is
// not taken for the sysop's.
TEST(DropFileSteps, AGivenBindingMakesALocalDropFileRemote) {
  struct Case {
    const char* what;
    uint8_t bbsType;
    const char* name;
    std::vector<std::string> lines;
    std::string binding;  // the command line's /C
    uint8_t forcedComPort;
    bool localMode;
    uint8_t comPort;
  };
  const std::vector<std::string> doorSys = {"COM0:", "57600", "8", "1", "57600", "Y", "Y", "Y",
                                            "Y", "MARY SMITH", "", "", "", "", "100", "", "", "",
                                            "30", "GR"};
  const std::vector<std::string> dorinfo = {"BBS", "ANN", "LEE", "0", "57600", " 0", "MARY",
                                            "SMITH", "", "1", "100", "30"};
  const std::vector<Case> cases = {
      {"DOOR.SYS COM0: alone", door::kDoorSys, "DOOR.SYS", doorSys, "", 0, true, 0},
      {"DOOR.SYS COM0: with /Cstdio", door::kDoorSys, "DOOR.SYS", doorSys, "stdio", 0, false, 1},
      {"DOOR.SYS COM0: with FORCECOM 2", door::kDoorSys, "DOOR.SYS", doorSys, "stdio", 2, false,
       2},
      {"DORINFO1.DEF 0 alone", door::kDorinfo, "DORINFO1.DEF", dorinfo, "", 0, true, 0},
      {"DORINFO1.DEF 0 with /Cstdio", door::kDorinfo, "DORINFO1.DEF", dorinfo, "stdio", 0, false,
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fakes::ScratchDir dir;
    fakes::ScratchDir::Put(c.name, CrLfLines(c.lines));
    Rig rig;
    rig.door.info.bbsType = c.bbsType;
    rig.door.info.dropPath = DropPath(dir);
    rig.door.info.lineBinding = c.binding;
    rig.door.info.forcedComPort = c.forcedComPort;
    ASSERT_EQ(rig.Read(), std::nullopt);
    EXPECT_EQ(rig.door.info.localMode, c.localMode);
    EXPECT_EQ(rig.door.info.comPort, c.comPort);
    EXPECT_EQ(rig.door.info.sysopKeyboard, !c.localMode);
    EXPECT_EQ(rig.door.info.userFirstName, "MARY");
  }
}

TEST(DropFileNames, UpperCasingChangesLettersAToZOnly) {
  // A code page 437 accent (0x82) and a UTF-8 name from a modern server keep their bytes.
  const DoorInfo info =
      ParseAs(door::kDorinfo, Dorinfo({{7, "Jos\xc3\xa9"}, {8, "\x82mile z\xfcrich"}}));
  EXPECT_EQ(info.userFirstName, "JOS\xc3\xa9");
  // A conversion that followed Latin-1 would turn 0xFC into 0xDC; the byte must come out as it
  // went in, because nothing in the file tells which character set it is in.
  EXPECT_EQ(info.userLastName, "\x82MILE Z\xfcRICH");
}

// A DOOR.SYS file with some of its 52 lines replaced.
std::string DoorSys(std::vector<std::pair<int, std::string>> changes) {
  std::vector<std::string> lines = FixtureLines("doorsys/lf/DOOR.SYS");
  // The number must be 1 to 52. The replaced lines are 1 for the port, 5 for the speed, 10 for the
  // name, 19 for the minutes and 20 for graphics.
  for (auto& [number, line] : changes) lines[number - 1] = line;
  return CrLfLines(lines);
}

TEST(DoorSysReader, LineQuirks) {
  struct Case {
    const char* what;
    std::vector<std::pair<int, std::string>> changes;
    Change want;  // from the base
  };
  const std::vector<Case> cases = {
      {"a trailing space makes the speed 0", {{5, "19200 "}}, {.baudRate = 0}},
      {"COM0: is local", {{1, "COM0:"}}, {.comPort = 0, .localMode = true}},
      {"a port without colon", {{1, "COM2"}}, {.comPort = 2}},
      {"graphics must be exactly GR", {{20, "gr"}}, {.graphicsLevel = 1, .ansiOn = false}},
      {"NG is plain text", {{20, "NG"}}, {.graphicsLevel = 1, .ansiOn = false}},
      {"a one-word name", {{10, "sysop"}}, {.userFirstName = "SYSOP", .userLastName = ""}},
      {"1500 minutes are capped at 999", {{19, "1500"}}, {.timeLeft = 999}},
      {"a negative time stays", {{19, "-5"}}, {.timeLeft = -5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ExpectCaller(ParseAs(door::kDoorSys, DoorSys(c.changes)), Changed(DoorSysCaller(), c.want));
  }
}

// Both mixed comparisons go wrong in 16 bits. As a signed number 40000 would be -25536 and would
// cut 32767 down to a negative time; as an unsigned one -5 would be 65531 and would be raised to
// 999. The cases give a wrong result if either side is converted to the other's type.
TEST(DropFileSteps, TimeCapComparesSignedTimeWithUnsignedMaximum) {
  struct Case {
    std::string minutes;
    uint16_t maxTime;
    int16_t want;
  };
  const std::vector<Case> cases = {
      {"45", 0, 0},             // MAXTIME 0: no time at all
      {"45", 45, 45},           //
      {"32767", 40000, 32767},  // a maximum above the signed range caps nothing
      {"-5", 999, -5},          // a negative time is never capped
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.minutes + " with maxTime " + std::to_string(c.maxTime));
    DoorInfo info;
    info.maxTime = c.maxTime;
    EXPECT_EQ(ParseAs(door::kDoorSys, DoorSys({{19, c.minutes}}), info).timeLeft, c.want);
  }
}

// Every reader whose file gives the minutes as a number, with that number written in.
std::vector<std::pair<std::string, std::string>> FilesGivingMinutes(const std::string& minutes) {
  std::vector<std::string> info(9, "");
  info[0] = "BOB JONES";
  info[6] = minutes;
  std::vector<std::string> callinfo(31, "");
  callinfo[0] = "BOB JONES";
  callinfo[4] = minutes;
  std::vector<std::string> sfdoors(11, "1");
  sfdoors[6] = minutes;
  std::vector<std::string> jumper(16, "1");
  jumper[7] = minutes;
  // The order must match the list of types in the test that uses this, as the two are paired by
  // index. CHAIN.TXT counts seconds and DOOR32.SYS has a rule of its own for large numbers, so
  // both have separate tests.
  return {
      {"DORINFO", Dorinfo({{12, minutes}})}, {"DOOR.SYS", DoorSys({{19, minutes}})},
      {"INFO.BBS", CrLfLines(info)},         {"CALLINFO.BBS", CrLfLines(callinfo)},
      {"SFDOORS.DAT", CrLfLines(sfdoors)},   {"JUMPER.DAT", CrLfLines(jumper)},
  };
}

TEST(DropFileSteps, MinutesThatMeanNoLimitAreADayCappedByMaxTime) {
  // Entry i is the code for file i of FilesGivingMinutes; a reader added to one list must go into
  // the other at the same place.
  const uint8_t types[] = {door::kDorinfo, door::kDoorSys,  door::kPhoenix,
                           door::kWildcat, door::kSpitfire, door::kTwoAm};
  struct Case {
    std::string minutes;
    uint16_t maxTime;
    int16_t want;
  };
  // The value is settled first and capped second. "-1" becomes a day, 1440, and then 30 under a
  // maximum of 30; "65535" under 2000 stays 1440. The field is a signed 16-bit number, so 32767 is
  // the last value taken as written and 32768 the first that counts as no limit. Of the negative
  // numbers here, -1 alone has that meaning, and -5 is kept.
  const std::vector<Case> cases = {
      {"65535", 999, 999},    // no limit, from a BBS that keeps the time in 16 bits
      {"-1", 999, 999},       // the same bits written as a signed number
      {"-1", 30, 30},         //
      {"65535", 2000, 1440},  // a day, where MAXTIME allows more
      {"32768", 999, 999},    // too big for the field
      {"40000", 60, 60},      //
      {"99999", 999, 999},    //
      {"32767", 999, 999},    // a real limit, capped as any
      {"45", 999, 45},        //
      {"1", 999, 1},          //
      {"0", 999, 0},          // no time at all stays so
      {"-5", 999, -5},        //
  };
  for (const Case& c : cases) {
    const auto files = FilesGivingMinutes(c.minutes);
    for (size_t i = 0; i < files.size(); ++i) {
      SCOPED_TRACE(files[i].first + " giving " + c.minutes + " with maxTime " +
                   std::to_string(c.maxTime));
      DoorInfo info;
      info.maxTime = c.maxTime;
      EXPECT_EQ(ParseAs(types[i], files[i].second, info).timeLeft, c.want);
    }
  }
}

// DOOR32.SYS with some of its eleven lines changed (line numbers from 1).
std::string Door32(std::vector<std::pair<int, std::string>> changes) {
  std::vector<std::string> lines = FixtureLines("door32/lf/DOOR32.SYS");
  // Numbers run from 1 to 11, and an index outside that range is not caught.
  for (const auto& [number, text] : changes) lines[static_cast<size_t>(number - 1)] = text;
  return CrLfLines(lines);
}

TEST(Door32Reader, FieldsOfTheElevenLines) {
  DoorInfo info = ParseAs(door::kDoor32, ReadFixture("door32/crlf/DOOR32.SYS"));
  // The comm type, handle and node come from the file itself: a fresh record starts at node 1, so
  // the 3 can have come from nowhere else.
  EXPECT_EQ(info.commType, 2);
  EXPECT_EQ(info.commHandle, 7);
  EXPECT_EQ(info.nodeNumber, 3);
  // The alias stands in for an empty real name.
  info = ParseAs(door::kDoor32, Door32({{6, ""}}));
  // The alias is a single word, so it becomes the first name and the last name is left empty, as
  // with any one-word name.
  EXPECT_EQ(info.userFirstName, "MOONIE");
  EXPECT_EQ(info.userLastName, "");
  // Emulation 0 is plain text; ANSI and every richer emulation are taken as ANSI.
  struct Emulation {
    std::string line;
    bool ansi;
  } emulations[] = {{"0", false}, {"1", true}, {"2", true}, {"4", true}, {"", false}};
  for (const Emulation& e : emulations) {
    EXPECT_EQ(ParseAs(door::kDoor32, Door32({{10, e.line}})).ansiOn, e.ansi) << e.line;
  }
}

// A number above 1440 can't be the minutes of one day, so it is tried as seconds. 2700 / 60 gives
// 45 and 7200 / 60 gives 120, while 32767 / 60 leaves a remainder and so counts as no limit, a
// day. 86400 / 60 is exactly 1440, also a day. The cap of 999 comes last.
TEST(Door32Reader, MinutesAsTheWritersGiveThem) {
  struct Case {
    std::string written;
    int16_t minutes;
  } cases[] = {
      {"45", 45},     {"0", 0},
      {"-5", -5},     {"1440", 999},  // a whole day, capped by MAXTIME's default 999
      {"-1", 999},                    // no limit, as a 16-bit writer gives it
      {"2700", 45},                   // 45 minutes written as seconds
      {"7200", 120},                  // 2 hours as seconds
      {"32767", 999},                 // a constant far above any real limit
      {"99999", 999},                 //
      {"86400", 999},                 // a day as seconds
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseAs(door::kDoor32, Door32({{9, c.written}})).timeLeft, c.minutes) << c.written;
  }
  // The function is called directly because the full parse would cap the result at 999 and hide
  // whether it was 1440.
  EXPECT_EQ(door::Door32Minutes(7201), 1440);  // not whole minutes: no real limit
}

TEST(Door32Reader, TheCallersLineFromCommTypeAndHandle) {
  using platform::HandleKind;
  const door::HandleFound notOpen{HandleKind::kNotOpen, false};
  const door::HandleFound socket{HandleKind::kSocket, false};
  const door::HandleFound terminal{HandleKind::kTerminal, false};
  const door::HandleFound pipe{HandleKind::kPipe, false};
  const door::HandleFound file{HandleKind::kOther, false};
  const std::string atSysop = ", and standard input is the sysop's terminal";
  struct Case {
    const char* what;
    int32_t type;
    std::string handle;  // line 2 as written
    door::HandleFound found;
    bool stdinIsSysopTerminal;
    bool local;
    std::string binding;  // "" for none
    std::string error;    // the setup error, "" for none
  } cases[] = {
      {"telnet caller on an inherited socket", 2, "7", socket, false, false, "fd:7", ""},
      {"serial caller on an open device", 1, "4", terminal, false, false, "fd:4", ""},
      {"a caller on an inherited pipe", 2, "5", pipe, false, false, "fd:5", ""},
      {"a terminal handed over that is not the door's own", 2, "0", terminal, false, false, "fd:0",
       ""},
      {"standard input, the sysop's terminal", 2, "0", {HandleKind::kTerminal, false, true}, true,
       false, "", "DOOR32.SYS names handle 0, which is the sysop's terminal"},
      {"telnet caller put on standard input and output", 2, "-1", notOpen, true, false, "stdio",
       ""},
      {"a handle that is not open: standard input and output", 2, "9", notOpen, false, false,
       "stdio", ""},
      {"a handle that is not open, at the sysop's terminal", 2, "77", notOpen, true, false, "",
       "DOOR32.SYS names handle 77, which is not open" + atSysop},
      {"a negative handle, at the sysop's terminal", 2, "-5", notOpen, true, false, "",
       "DOOR32.SYS names handle -5, which is not open" + atSysop},
      {"a negative handle elsewhere: standard input and output", 1, "-5", notOpen, false, false,
       "stdio", ""},
      // Text and numbers too big for the rule read as 0, yet they name no handle at all.
      {"text, at the sysop's terminal", 2, "socket", terminal, true, false, "",
       "DOOR32.SYS names no handle (line 2 is not a number)" + atSysop},
      {"a number beyond 32 bits, at the sysop's terminal", 2, "4294967373", terminal, true, false,
       "", "DOOR32.SYS names no handle (line 2 is not a number)" + atSysop},
      {"an empty line elsewhere: standard input and output", 2, "", terminal, false, false, "stdio",
       ""},
      {"the door's standard error",
       2,
       "2",
       {HandleKind::kOther, true},
       false,
       false,
       "",
       "DOOR32.SYS names handle 2, which is the door's standard error"},
      {"a pipe that is the door's standard error",
       2,
       "2",
       {HandleKind::kPipe, true},
       false,
       false,
       "",
       "DOOR32.SYS names handle 2, which is the door's standard error"},
      {"the terminal the door opened",
       2,
       "3",
       {HandleKind::kTerminal, true},
       true,
       false,
       "",
       "DOOR32.SYS names handle 3, which the door opened itself"},
      {"a file", 2, "6", file, false, false, "",
       "DOOR32.SYS names handle 6, which is not a socket, a terminal or a pipe"},
      {"a file given as a serial line", 1, "6", file, false, false, "",
       "DOOR32.SYS names handle 6, which is not a socket, a terminal or a pipe"},
      {"comm type 0 naming the caller's socket", 0, "7", socket, true, false, "fd:7", ""},
      {"comm type 0 naming a socket of the door's own",
       0,
       "4",
       {HandleKind::kSocket, true},
       false,
       true,
       "",
       ""},
      {"comm type 0 with handle 0 at the sysop's terminal", 0, "0", terminal, true, true, "", ""},
      {"comm type 0 with a handle that is not open", 0, "12", notOpen, false, true, "", ""},
      {"comm type 0 with a pipe", 0, "3", pipe, false, true, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DoorInfo info = ParseAs(door::kDoor32, Door32({{1, std::to_string(c.type)}, {2, c.handle}}));
    const door::Checked line = door::ResolveDoor32Line(info, c.found, c.stdinIsSysopTerminal);
    const std::optional<std::string> error =
        line ? std::nullopt : std::optional<std::string>(line.error());
    EXPECT_EQ(error.value_or(""), c.error);
    if (error) continue;
    EXPECT_EQ(info.localMode, c.local);
    EXPECT_EQ(info.dropFileBinding,
              c.binding.empty() ? std::nullopt : platform::ParseBinding(c.binding));
  }
}

TEST(DropFileSteps, NodeZeroBecomesOne) {
  DoorInfo info;
  info.nodeNumber = 0;
  // The 0 is put into the record beforehand, as a configuration might, and the shared step after
  // the reader raises it to 1.
  EXPECT_EQ(ParseAs(door::kDoorSys, ReadFixture("doorsys/lf/DOOR.SYS"), info).nodeNumber, 1);
}

// A CHAIN.TXT with its seconds-left line replaced.
std::string ChainWithSeconds(const std::string& seconds) {
  std::vector<std::string> lines(23, "0");
  lines[1] = "Bob Jones";
  lines[13] = "1";
  lines[14] = "1";
  lines[15] = seconds;
  lines[21] = "Some BBS";
  lines[22] = "Sy Sop";
  return CrLfLines(lines);
}

TEST(ChainTxtReader, SecondsLeftBecomeRoundedMinutes) {
  struct Case {
    std::string seconds;
    int16_t minutes;
  };
  // The rounding works on the quotient: 1234 / 60 is 20.57 and gives 21, 29.99 / 60 is just under
  // a half and gives 0, and -90 / 60 is -1.5 and gives -2. Blanks before the number are accepted,
  // and text reads as 0. 1966080 / 60 is 32768, one more than a signed 16-bit field holds, so it
  // becomes a day and is then capped at 999.
  const std::vector<Case> cases = {
      {"3600.00", 60},     {"1234.00", 21}, {"  90.00", 2},  // a half rounds away from zero
      {"89", 1},           {"29.99", 0},    {"-90.00", -2},
      {"n/a", 0},          {"-60", -1},  // counted in seconds, so no 16-bit "no limit" mark
      {"1966080.00", 999},               // 32768 minutes, more than the field holds: no limit
      {"2147483647", 999},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seconds);
    EXPECT_EQ(ParseAs(door::kWwiv, ChainWithSeconds(c.seconds)).timeLeft, c.minutes);
  }
}

TEST(ChainTxtReader, ZeroFlagsMeanPlainTextAndLocal) {
  std::vector<std::string> lines(23, "0");
  lines[1] = "Bob";
  // Apart from the name, the lines all hold "0", so that text itself turns up as the board's name
  // and as the sysop's first name. The port is 0 and not the default 1, because a local caller has
  // none in this format.
  ExpectCaller(ParseAs(door::kWwiv, CrLfLines(lines)), Changed(Defaults(), {.userFirstName = "BOB",
                                                                            .comPort = 0,
                                                                            .localMode = true,
                                                                            .graphicsLevel = 1,
                                                                            .bbsName = "0",
                                                                            .sysopFirstName = "0",
                                                                            .sysopLastName = ""}));
}

// A file of these lines read as this BBS type's, and the local mode and graphics level its flags
// give.
struct FlagCase {
  const char* what;
  uint8_t bbsType;
  std::vector<std::string> lines;
  bool localMode;
  uint8_t graphicsLevel;
};

TEST(InfoAndCallinfoReaders, FlagWords) {
  std::vector<std::string> callinfo(31, "");
  callinfo[0] = "BOB";
  auto withWords = [&](std::string colour, std::string where) {
    std::vector<std::string> lines = callinfo;
    lines[5] = colour;
    lines[27] = where;
    return lines;
  };
  const std::vector<FlagCase> cases = {
      {"local true in any case",
       door::kPhoenix,
       {"Bob", "0", "0", "0", "true", "", "10", "TRUE"},
       true,
       3},
      {"ANSI only as exactly TRUE",
       door::kPhoenix,
       {"Bob", "2400", "1", "0", "FALSE", "", "10", "true"},
       false,
       1},
      {"colour and remote in lower case", door::kWildcat, withWords("color", "remote"), false, 3},
      {"anything but REMOTE is local", door::kWildcat, withWords("MONO", "LOCAL"), true, 1},
  };
  for (const FlagCase& c : cases) {
    SCOPED_TRACE(c.what);
    const DoorInfo info = ParseAs(c.bbsType, CrLfLines(c.lines));
    EXPECT_EQ(info.localMode, c.localMode);
    EXPECT_EQ(info.graphicsLevel, c.graphicsLevel);
    EXPECT_EQ(info.ansiOn, c.graphicsLevel == 3);
  }
}

// A JUMPER.DAT of Bob Jones with these port, speed and flag lines.
std::vector<std::string> Jumper(std::string port, std::string speed, std::string flag1,
                                std::string flag2) {
  std::vector<std::string> lines(16, "");
  lines[4] = "Bob";
  lines[5] = "Jones";
  lines[7] = "10";
  lines[8] = port;
  lines[9] = speed;
  lines[14] = flag1;
  lines[15] = flag2;
  return lines;
}

TEST(SpitfireAndJumperReaders, LocalModeAndGraphicsRules) {
  const std::vector<FlagCase> cases = {
      // SFDOORS.DAT: the port line decides, whatever the speed line said.
      {"speed 0 but a port",
       door::kSpitfire,
       {"1", "bob jones", "", "", "0", "1", "10", "", "", "true", "5"},
       false,
       3},
      {"a speed but port 0",
       door::kSpitfire,
       {"1", "bob jones", "", "", "2400", "0", "10", "", "", "FALSE", "5"},
       true,
       1},
      {"both flags TRUE", door::kTwoAm, Jumper("1", "2400", "TRUE", "TRUE"), false, 3},
      {"only the second flag TRUE", door::kTwoAm, Jumper("1", "2400", "FALSE", "TRUE"), false, 3},
      {"the first flag needs an exact FALSE", door::kTwoAm, Jumper("1", "2400", "TRUE", "false"),
       false, 1},
      {"port 0 is local", door::kTwoAm, Jumper("0", "2400", "", ""), true, 1},
      {"speed 0 is local", door::kTwoAm, Jumper("2", "0", "", ""), true, 1},
  };
  for (const FlagCase& c : cases) {
    SCOPED_TRACE(c.what);
    DoorInfo before;
    before.accessLevel = 77;  // JUMPER.DAT has none: it must come out 0
    const DoorInfo info = ParseAs(c.bbsType, CrLfLines(c.lines), before);
    EXPECT_EQ(info.userFirstName, "BOB");
    EXPECT_EQ(info.localMode, c.localMode);
    EXPECT_EQ(info.graphicsLevel, c.graphicsLevel);
    EXPECT_EQ(info.accessLevel, c.bbsType == door::kTwoAm ? 0 : 5);
  }
}

// ---------------------------------------------------------------------------------------------
// The two PCBOARD.SYS records.

std::string Mbf(double value) {
  // Encoded by hand for the test values: sign, 23 fraction bits, exponent biased by 129.
  if (value == 0) return std::string(4, '\0');
  int exponent;
  double mantissa = std::frexp(std::fabs(value), &exponent);  // value = m * 2^e, m in [0.5, 1)
  // The leading 1 of the mantissa is left out, as the format implies it, and the rest is scaled to
  // 23 bits. For 10, frexp gives 0.625 and 4; 0.625 * 2 - 1 is 0.25, and 0.25 * 8388608 is
  // 2097152, or 0x200000.
  uint32_t fraction = static_cast<uint32_t>(std::llround((mantissa * 2 - 1) * 8388608.0));
  std::string bytes(4, '\0');
  bytes[0] = static_cast<char>(fraction & 0xFF);
  bytes[1] = static_cast<char>((fraction >> 8) & 0xFF);
  // The sign takes the top bit of the third byte, the place of the leading 1 that is not stored,
  // so the fraction has to be masked to 7 bits first.
  bytes[2] = static_cast<char>(((fraction >> 16) & 0x7F) | (value < 0 ? 0x80 : 0));
  // frexp's mantissa lies below 1 and the format's between 1 and 2, hence the 1 taken off before
  // the bias is added. For 10 that is 4 - 1 + 129 = 132, or 0x84, the last byte of the 10.0 case
  // in the decoding test. The sum must stay between 1 and 255; 1e30 gives 228.
  bytes[3] = static_cast<char>(exponent - 1 + 129);
  return bytes;
}

TEST(MbfSingle, DecodesSignMantissaAndExponent) {
  struct Case {
    std::string bytes;
    double value;
  };
  // The lengths are passed because the bytes contain NULs, and a string made from the bare literal
  // would stop at the first one. These patterns are written out and do not come from Mbf, so an
  // error shared by the encoder and the decoder can't hide here. The last case is one byte short
  // and must decode as 0.
  const std::vector<Case> cases = {
      {std::string("\x00\x00\x00\x81", 4), 1.0},
      {std::string("\x00\x00\x00\x80", 4), 0.5},
      {std::string("\x00\x00\x80\x81", 4), -1.0},
      {std::string("\x00\x00\x20\x84", 4), 10.0},
      {std::string("\x00\xa0\x0c\x90", 4), 36000.0},
      {std::string("\xff\xff\xff\x00", 4), 0.0},  // exponent 0 is zero whatever the mantissa
      {std::string("\x00\x00\x00", 3), 0.0},
  };
  for (const Case& c : cases) {
    // Comparing for equality is right here, since each of these values has an exact double.
    EXPECT_EQ(door::MbfSingleToDouble(c.bytes), c.value) << "value " << c.value;
  }
}

// A 128-byte PCBOARD.SYS record of the older layout.
std::string PcBoard12(const std::string& speed, const std::string& name, char graphics, double a,
                      double b, double c) {
  std::string record(128, ' ');
  // Offsets count from 0. The speed must be exactly two characters: replace puts in the whole
  // string, so another length would shift everything behind it and change the record's size.
  record.replace(10, 2, speed);
  std::string field = name;
  // resize both pads and cuts, so the field is 25 bytes whatever the name's length and the
  // graphics byte stays at 57.
  field.resize(25, ' ');
  record.replace(14, 25, field);
  record[57] = graphics;
  record.replace(72, 4, Mbf(a));
  record.replace(76, 4, Mbf(b));
  record.replace(80, 4, Mbf(c));
  return record;
}

TEST(PcBoard12Reader, SpeedCharacters) {
  struct Case {
    std::string speed;
    uint16_t baudRate;
    bool localMode;
  };
  // Both characters count: "12", "19" and "14" start alike and give 1200, 19200 and 300. A pair
  // that is not known gives 300, and so does "Lo", but that pair alone makes the caller local.
  const std::vector<Case> cases = {
      {"Lo", 300, true},    {"96", 9600, false}, {"38", 300, false},
      {"12", 1200, false},  {"24", 2400, false}, {"48", 4800, false},
      {"19", 19200, false}, {"14", 300, false},  {"30", 300, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.speed);
    // The three times leave 600 seconds, or 10 minutes, so the time plays no part in these cases.
    const DoorInfo info = ParseAs(door::kPcBoard12, PcBoard12(c.speed, "BOB", '1', 0, 600, 0));
    EXPECT_EQ(info.baudRate, c.baudRate);
    EXPECT_EQ(info.localMode, c.localMode);
  }
}

TEST(PcBoard12Reader, NameBytesAndGraphics) {
  struct Case {
    std::string field;
    char graphics;
    std::string first, last;
    uint8_t graphicsLevel;
  };
  // A NUL parts the words just as a blank does, so "bob", NUL, "jones" gives two names. A blank at
  // the start leaves the first name empty, and the whole text goes to the last name. The 25
  // letters fill the field completely, with no blank to end the name.
  const std::vector<Case> cases = {
      {"MARY ANN SMITH", '1', "MARY", "ANNSMITH", 3},
      {std::string("bob\0jones\0\0", 11), '0', "BOB", "JONES", 1},
      {" LEADING", 'Y', "", "LEADING", 3},
      {std::string(25, 'Z'), '0', std::string(25, 'Z'), "", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first + "/" + c.last);
    const DoorInfo info =
        ParseAs(door::kPcBoard12, PcBoard12("96", c.field, c.graphics, 0, 600, 0));
    EXPECT_EQ(info.userFirstName, c.first);
    EXPECT_EQ(info.userLastName, c.last);
    EXPECT_EQ(info.graphicsLevel, c.graphicsLevel);
  }
}

TEST(PcBoard12Reader, MinutesFromTheThreeTimeValues) {
  // Minutes = (B - (C - A)) / 60, each value's fraction dropped first, rounded half away from
  // zero and kept within 0 to 255.
  struct Case {
    double a, b, c;
    int16_t minutes;
  };
  // The first case in numbers: 36300 - 36000 is 300 seconds used, 3600 - 300 leaves 3300, and 3300
  // / 60 is 55. With 30.75 kept whole, 29.25 seconds would round to 0 minutes instead of 1. The
  // values of 1e30 are far beyond a 64-bit integer, so the limits have to be applied before the
  // result is turned into one.
  const std::vector<Case> cases = {
      {36000, 3600, 36300, 55},  // on at 10:00, an hour allowed, now 10:05
      {0, 90, 0, 2},             // 1.5 rounds up
      {0, 89, 0, 1},
      {0, 60, 30.75, 1},  // C's fraction is dropped: 30 s used, not 30.75
      {0, 90.9, 0, 2},
      {0.6, 89.6, 0, 1},       // A's and B's fractions are dropped: 89 s, not 90.2
      {36000, 600, 36700, 0},  // overdue: below 0 gives 0
      {0, 15270, 0, 255},      // 254.5 rounds to 255
      {0, 15330, 0, 255},      // 255.5 would be 256: kept at 255
      {0, 1e30, 0, 255},
      {0, -1e30, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.a) + " " + std::to_string(c.b) + " " + std::to_string(c.c));
    // The limit of 255 lies below the default maxTime of 999, so the shared cap does not hide what
    // the reader computed.
    EXPECT_EQ(ParseAs(door::kPcBoard12, PcBoard12("96", "BOB", '1', c.a, c.b, c.c)).timeLeft,
              c.minutes);
  }
}

// A 128-byte PCBOARD.SYS record of the newer layout.
std::string PcBoard14(char graphics, const std::string& speed, const std::string& first,
                      const std::string& full, int16_t minutes, char port) {
  std::string record(128, ' ');
  record[11] = graphics;
  // Padding first and cutting after gives exactly 5 bytes for any length, so replace leaves the
  // record at 128 bytes. The two name fields below are built the same way.
  record.replace(13, 5, (speed + "     ").substr(0, 5));
  record.replace(25, 15, (first + std::string(15, ' ')).substr(0, 15));
  record.replace(84, 25, (full + std::string(25, ' ')).substr(0, 25));
  // The minutes are stored low byte first. The cast to unsigned makes the shift bring in zeros: -5
  // is 0xFFFB and gives FB, FF, and 200 gives C8, 00.
  record[109] = static_cast<char>(static_cast<uint16_t>(minutes) & 0xFF);
  record[110] = static_cast<char>(static_cast<uint16_t>(minutes) >> 8);
  record[125] = port;
  return record;
}

TEST(PcBoard14Reader, RecordQuirks) {
  struct Case {
    const char* what;
    std::string record;
    Change want;  // from the base
  };
  const DoorInfo base = AnsiCaller("BOB", "JONES", 50, 30, 2400, 2);
  // BOB JONES's record with 30 minutes, this graphics byte, speed and port.
  auto bob = [](char graphics, const std::string& speed, char port) {
    return PcBoard14(graphics, speed, "BOB", "BOB JONES", 30, port);
  };
  const Change plain = {.graphicsLevel = 1, .ansiOn = false};
  const std::vector<Case> cases = {
      {"speed 0 with port 1 is local",
       bob('Y', "0", '1'),
       {.comPort = 0, .baudRate = 0, .localMode = true}},
      {"port 0 is local", bob('Y', "2400", '0'), {.comPort = 0, .localMode = true}},
      {"N is plain text", bob('N', "2400", '2'), plain},
      {"7 is plain text", bob('7', "2400", '2'), plain},
      {"an unknown graphics byte is plain text", bob('X', "2400", '2'), plain},
      // The last name is what follows the first space of the padded field, trimmed after.
      {"a one-word full name padded with spaces",
       PcBoard14('Y', "2400", "BOB", "BOB", 30, '2'),
       {.userLastName = " "}},
      {"a full name without any space is all last name",
       PcBoard14('Y', "2400", "BOB", std::string("BOB") + std::string(22, '\0'), 30, '2'),
       {.userLastName = "BOB"}},
      {"blank and NUL padding off both ends",
       PcBoard14('Y', "14400", std::string("\0 bob\0", 6), std::string("BOB  van der berg\0", 18),
                 -5, '3'),
       {.userLastName = "VAN DER BERG", .timeLeft = -5, .comPort = 3, .baudRate = 14400}},
      {"a blank name field leaves one space",
       PcBoard14('Y', "2400", "", "", 200, '1'),
       {.userFirstName = " ", .userLastName = " ", .timeLeft = 200, .comPort = 1}},
      {"a speed followed by a letter is 0",
       bob('Y', "24K", '1'),
       {.comPort = 0, .baudRate = 0, .localMode = true}},
      {"minutes FFFF mean no limit, capped by MAXTIME",
       PcBoard14('Y', "2400", "BOB", "BOB JONES", -1, '1'),
       {.timeLeft = 999, .comPort = 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ExpectCaller(ParseAs(door::kPcBoard14, c.record), Changed(base, c.want));
  }
}

TEST(PcBoardReaders, RecordShorterThan128BytesIsAReadError) {
  for (uint8_t type : {door::kPcBoard12, door::kPcBoard14}) {
    // 127 is the largest size that must fail, one byte below the record, and 0 shows that an empty
    // file is an error for these two types, while the text readers accept one.
    for (size_t size : {0, 1, 127}) {
      SCOPED_TRACE("code " + std::to_string(type) + ", " + std::to_string(size) + " bytes");
      DoorInfo info;
      info.bbsType = type;
      EXPECT_FALSE(door::ParseDropFile(std::string(size, '1'), info));

      // The drop-file step makes it run-time error 100.
      fakes::ScratchDir dir;
      fakes::ScratchDir::Put("PCBOARD.SYS", std::string(size, '1'));
      Rig rig;
      rig.door.info.bbsType = type;
      rig.door.info.dropPath = DropPath(dir);
      // Exit code 100 tells a file that was opened but is too short from one that can't be opened,
      // which ends the door with 0.
      EXPECT_EQ(rig.Read(), 100);
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Ports, failures, logons.

TEST(DropFilePorts, ConfiguredAndForcedPorts) {
  struct Case {
    const char* what;
    uint8_t bbsType;
    std::string bytes;
    uint8_t comPort, forcedComPort;
    uint8_t wantPort;
  };
  const std::string doorSys = ReadFixture("doorsys/lf/DOOR.SYS");
  // Three rules apply in turn. A local caller ends up with port 0 whatever was configured or
  // forced. Otherwise a forced port wins, and a forced value of 0 means that none is set. After
  // that the file's port counts, and the configured one is left for a format that names none.
  const std::vector<Case> cases = {
      {"old PCBOARD.SYS uses COMPORT", door::kPcBoard12, PcBoard12("96", "BOB", '1', 0, 600, 0), 3,
       0, 3},
      {"old PCBOARD.SYS local has no port", door::kPcBoard12,
       PcBoard12("Lo", "BOB", '1', 0, 600, 0), 3, 0, 0},
      {"COMPORT does not override a drop file's port", door::kDoorSys, doorSys, 2, 0, 1},
      {"FORCECOM overrides a drop file's port", door::kDoorSys, doorSys, 2, 2, 2},
      {"FORCECOM overrides the newer PCBOARD.SYS too", door::kPcBoard14,
       ReadFixture("pcboard14/PCBOARD.SYS"), 4, 4, 4},
      {"FORCECOM leaves a local caller without a port", door::kPcBoard12,
       PcBoard12("Lo", "BOB", '1', 0, 600, 0), 2, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DoorInfo info;
    // The configured port sits in the same field as the result. A reader that finds a port in its
    // file overwrites it, and one that finds none leaves it, which is how the older PCBOARD.SYS
    // comes to use 3.
    info.comPort = c.comPort;
    info.forcedComPort = c.forcedComPort;
    EXPECT_EQ(ParseAs(c.bbsType, c.bytes, info).comPort, c.wantPort);
  }
}

// Each drop file type: where its fixture is, the line shown before its file is opened (if any),
// and the message when the file is missing (on node 3).
struct TypeFile {
  uint8_t bbsType;
  std::string dir;  // under the fixtures
  std::string opening;
  std::string missing;
};
const std::vector<TypeFile> kTypeFiles = {
    {door::kDorinfo, "dorinfo/crlf/", "", "Can't open DORINFO3.DEF"},
    {door::kRbbs, "dorinfo/lf/", "", "Can't open DORINFO3.DEF"},
    {door::kPcBoard12, "pcboard12/", "", "Can't read system file PCBOARD.SYS"},
    {door::kWwiv, "wwiv/crlf/", "Opening file \"Chain.txt\"", "Error in opening \"Chain.txt\""},
    {door::kPhoenix, "phoenix/crlf/", "Opening file \"info.bbs\"",
     "Error in opening \"info.bbs\""},
    {door::kWildcat, "wildcat/crlf/", "Opening file \"Callinfo.bbs\".",
     "Error in opening \"Callinfo.bbs\""},
    {door::kPcBoard14, "pcboard14/", "", "... Unable to open pcboard.sys file..."},
    {door::kDoorSys, "doorsys/crlf/", "Opening \"DOOR.SYS\".", "Cannot load DOOR.SYS"},
    {door::kSpitfire, "spitfire/crlf/", "Opening \"SFDOORS.DAT\".", "Cannot load SFDOORS.DAT"},
    {door::kTwoAm, "2am/crlf/", "Opening JUMPER.DAT", "Cannot open JUMPER.DAT"},
    {door::kDoor32, "door32/", "Opening \"DOOR32.SYS\".", "Cannot load DOOR32.SYS"},
};

TEST(DropFileFailures, MissingFileEndsTheDoorWithItsOwnMessage) {
  for (const TypeFile& c : kTypeFiles) {
    SCOPED_TRACE(c.missing);
    fakes::ScratchDir dir;  // empty
    Rig rig;
    rig.door.info.bbsType = c.bbsType;
    rig.door.info.nodeNumber = 3;
    rig.door.info.dropPath = DropPath(dir);
    EXPECT_EQ(rig.Read(), 0);
    const int errorRow = rig.RowShowing("ERROR: " + c.missing);
    EXPECT_NE(errorRow, 0);
    if (!c.opening.empty()) {
      const int openingRow = rig.RowShowing(c.opening);
      EXPECT_NE(openingRow, 0);
      EXPECT_LT(openingRow, errorRow);
    }
  }
}

TEST(DropFileStep, OpensEachTypesFileWhateverItsCaseAfterItsOpeningLine) {
  for (const TypeFile& c : kTypeFiles) {
    SCOPED_TRACE(c.dir);
    Rig rig;
    rig.door.info.bbsType = c.bbsType;
    rig.door.info.dropPath = kFixtures + c.dir;
    // DOOR32.SYS names a handle, which must be open nowhere in this test program: the fixture's
    // 7 is one of the program's own on Windows, which takes a handle's number without its two
    // low bits (7 is handle 4).
    std::optional<fakes::ScratchDir> door32;
    if (c.bbsType == door::kDoor32) {
      door32.emplace();
      door32->Put("DOOR32.SYS", Door32({{2, "999999"}}));
      rig.door.info.dropPath = DropPath(*door32);
    }
    ASSERT_EQ(rig.Read(), std::nullopt);
    EXPECT_EQ(rig.door.info.userFirstName, "MARY");
    if (!c.opening.empty()) {
      EXPECT_EQ(rig.RowShowing(c.opening), 1);
    }
  }
}

TEST(DropFileLogons, LocalCodesRunALogonAndTheSharedSteps) {
  struct Case {
    uint8_t bbsType;
    std::string typed;
    std::string first, last;
  };
  const std::vector<Case> cases = {
      {door::kMaintenance, "", "SYSTEM", "MAINT"},
      {door::kLocalLogon, "bob smith\r", "BOB", "SMITH"},
      {door::kSysopLogon, "", "ANN", "LEE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("code " + std::to_string(c.bbsType));
    Rig rig;
    // The keys are queued before the step runs, since Read does not return until the logon is
    // over. The "\r" is the Enter that finishes the name; the other two codes need no typing.
    rig.machine.keyboard.Type(c.typed);
    rig.door.info.bbsType = c.bbsType;
    // The sysop logon takes its caller from these two names, and the mixed case shows that the
    // shared upper-casing runs after a logon too.
    rig.door.info.sysopFirstName = "Ann";
    rig.door.info.sysopLastName = "Lee";
    rig.door.info.maxTime = 60;
    // A forced port is set on purpose: these callers are local, so it must be ignored and the port
    // come out as 0.
    rig.door.info.forcedComPort = 2;
    rig.door.info.nodeNumber = 0;
    ASSERT_EQ(rig.Read(), std::nullopt);
    const DoorInfo& info = rig.door.info;
    EXPECT_EQ(info.userFirstName, c.first);
    EXPECT_EQ(info.userLastName, c.last);
    EXPECT_EQ(info.timeLeft, 60);  // the logon's 120 minutes, capped
    EXPECT_TRUE(info.localMode);
    EXPECT_TRUE(info.ansiOn);
    EXPECT_EQ(info.comPort, 0);
    EXPECT_EQ(info.baudRate, 0);
    EXPECT_EQ(info.nodeNumber, 1);
  }
}

TEST(DropFileSteps, CodeSixReadsNothing) {
  Rig rig;
  // No file is read for this code, yet the shared steps still run: "kept" is upper-cased, 5000
  // minutes are capped at the default 999, and the port goes from its default 1 to 0.
  rig.door.info.bbsType = door::kNoDropFile;
  rig.door.info.userFirstName = "kept";
  rig.door.info.timeLeft = 5000;
  ASSERT_EQ(rig.Read(), std::nullopt);
  EXPECT_EQ(rig.door.info.userFirstName, "KEPT");
  EXPECT_EQ(rig.door.info.comPort, 0);
  EXPECT_EQ(rig.door.info.timeLeft, 999);
}

// ---------------------------------------------------------------------------------------------
// The command line's upper-cased /P path still finds the drop file.

TEST(DropFilePath, UpperCasedAndDosStylePathsFindTheFile) {
  fakes::ScratchDir dir;
  const fs::path root = dir.Path();
  const fs::path node = root / "home" / "bbs" / "node1";
  // The directories are made in lower case, as is the file below, so a path or a name in another
  // case must be matched without regard to case.
  fs::create_directories(node);
  {
    // The inner block closes the stream, and so writes out the file, before a case reads it.
    std::ofstream out(node / "door.sys", std::ios::binary);
    out << ReadFixture("doorsys/crlf/DOOR.SYS");
  }
  // As DOS wrote it: a drive letter (the directory's own where the system has drives) and
  // backslashes.
  std::string dosPath = node.root_name().empty() ? "c:" : node.root_name().string();
  // The drive letter is put in lower case, since the drive of a path may be typed either way.
  dosPath[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(dosPath[0])));
  // The root name is left out here because dosPath already starts with a drive. On a system
  // without drives "/tmp/x" becomes "c:/tmp/x" and, after the loop below, "c:\tmp\x", so the door
  // has to cope with a drive that does not exist.
  dosPath += (node.root_directory() / node.relative_path()).string();
  for (char& ch : dosPath) {
    if (ch == '/') ch = '\\';
  }
  struct Case {
    std::string parameter;
    fs::path workingDir;
  };
  // The second case is relative and works only from the directory above node1, which is why a case
  // carries its working directory. The last one already ends in a backslash.
  const std::vector<Case> cases = {
      {"/p" + node.string(), root},
      {"/Pnode1", root / "home" / "bbs"},
      {"/P" + dosPath, root},
      {"/p" + node.string() + "\\", root},
  };
  // The working directory belongs to the whole process, so it is saved here and put back after
  // each case; tests that run later would otherwise start in this scratch directory.
  const fs::path before = fs::current_path();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.parameter);
    fs::current_path(c.workingDir);
    Rig rig;
    rig.door.info.bbsType = door::kDoorSys;
    door::ApplyCommandLine({c.parameter}, rig.door.info);
    // A backslash ends the path on every system, whether the parameter had one or not, because the
    // file's name is appended to it directly.
    EXPECT_EQ(rig.door.info.dropPath.back(), '\\');
    // This must stay an EXPECT: an ASSERT would leave the test before the working directory is put
    // back.
    EXPECT_EQ(rig.Read(), std::nullopt);
    EXPECT_EQ(rig.door.info.userFirstName, "MARY");
    fs::current_path(before);
  }
}

// ---------------------------------------------------------------------------------------------
// Damaged files: whatever the bytes, the door reads them or stops in order, never crashes.

TEST(DropFileDamage, GeneratedInputsNeverBringTheDoorDown) {
  const std::vector<uint8_t> readers = {
      door::kDorinfo,   door::kPcBoard12, door::kWwiv,     door::kPhoenix, door::kWildcat,
      door::kPcBoard14, door::kDoorSys,   door::kSpitfire, door::kTwoAm,
  };
  // The seed is fixed and the generator's sequence is laid down by the C++ standard, so input 17
  // is the same bytes in every run and a failure can be repeated from its number.
  std::mt19937 random(20261220);
  auto garbage = [&](size_t size) {
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
    return bytes;
  };
  // These are the edge cases by hand: nothing at all, line ends alone, a Ctrl-Z at the very start,
  // and blocks of one repeated byte that are just long enough, or one byte longer, to be a
  // PCBOARD.SYS record.
  std::vector<std::string> inputs = {
      "",
      "\r\n\r\n\r\n",
      std::string(60, '\n'),
      std::string(60, '\r'),
      "\x1a",
      std::string(128, ' '),
      std::string(128, '\0'),
      std::string(128, '\xff'),
      std::string(129, '9'),
  };
  std::string longLines, longDigits, longSpaces;
  for (int i = 0; i < 40; ++i) {
    longLines += std::string(5000, 'a') + "\r\n";
    longDigits += std::string(3000, '9') + "\n";
    longSpaces += std::string(300, ' ') + "\r";
  }
  inputs.push_back(longLines);
  inputs.push_back(longDigits);
  inputs.push_back(longSpaces);
  // 127 and 128 lie on the two sides of the record size: the first must be refused by both
  // PCBOARD.SYS readers and the second accepted with whatever its bytes say.
  for (size_t size : {1, 50, 127, 128, 200, 4096}) inputs.push_back(garbage(size));
  for (int i = 0; i < 20; ++i) inputs.push_back(garbage(random() % 2048));

  for (uint8_t type : readers) {
    for (size_t i = 0; i < inputs.size(); ++i) {
      SCOPED_TRACE("code " + std::to_string(type) + " input " + std::to_string(i));
      DoorInfo info;
      info.bbsType = type;
      const bool read = door::ParseDropFile(inputs[i], info);
      const bool record = type == door::kPcBoard12 || type == door::kPcBoard14;
      // The one way a readable file may stop the door: a PCBOARD.SYS too short for its record.
      EXPECT_EQ(read, !(record && inputs[i].size() < door::kPcBoardRecord));
      // A refused file has no caller to check, so the rules below hold for completed reads.
      if (!read) continue;
      EXPECT_LE(info.userFirstName.size(), door::kNameLength);
      EXPECT_LE(info.userLastName.size(), door::kNameLength);
      EXPECT_LE(info.bbsName.size(), door::kBbsNameLength);
      EXPECT_LE(info.sysopFirstName.size(), door::kNameLength);
      EXPECT_LE(info.sysopLastName.size(), door::kNameLength);
      // Upper-casing a name that is already in capitals changes nothing, so equality shows that
      // the shared step was applied.
      EXPECT_EQ(info.userFirstName, door::UpperCase(info.userFirstName));
      EXPECT_EQ(info.ansiOn, info.graphicsLevel >= 3);
      // There is no lower bound to check, because a negative time is kept as it is; 999 is the
      // default maxTime of a fresh record.
      EXPECT_LE(info.timeLeft, 999);
      EXPECT_GE(info.nodeNumber, 1);
    }
  }
}

TEST(DropFileDamage, EmptyTextFilesGiveEmptyNamesAndZeros) {
  for (uint8_t type : {door::kDorinfo, door::kWwiv, door::kPhoenix, door::kWildcat, door::kDoorSys,
                       door::kSpitfire, door::kTwoAm}) {
    SCOPED_TRACE("code " + std::to_string(type));
    // A line missing at the end of a file reads as an empty one, so a text file of no bytes is a
    // caller without name, time or speed and not an error. The two PCBOARD.SYS types are left out
    // because for them an empty file is a failed read.
    const DoorInfo info = ParseAs(type, "");
    EXPECT_EQ(info.userFirstName, "");
    EXPECT_EQ(info.userLastName, "");
    EXPECT_EQ(info.timeLeft, 0);
    EXPECT_EQ(info.baudRate, 0);
  }
}

}  // namespace

// A drop file of another kind saved under the name that the control file's type reads is
// refused at the first line that breaks the type's layout, with what that line should hold;
// the project's files of every kind, in both line-end forms, and the quirks of their writers
// still read.
TEST(DropFileLayout, AFileOfAnotherKindBreaksTheLayoutAtALineNamed) {
  struct Case {
    uint8_t as;
    const char* fixture;
    int line;  // 0: reads
    std::string expected;
  };
  const std::vector<Case> cases = {
      {door::kDoorSys, "dorinfo/crlf/DORINFO1.DEF", 1, "a COM port (COM1:)"},
      {door::kDoorSys, "door32/crlf/DOOR32.SYS", 1, "a COM port (COM1:)"},
      {door::kDoor32, "doorsys/crlf/DOOR.SYS", 1, "a number"},
      {door::kDoor32, "wwiv/crlf/CHAIN.TXT", 8, "a number"},
      {door::kDorinfo, "doorsys/crlf/DOOR.SYS", 10, "a number"},
      {door::kRbbs, "door32/crlf/DOOR32.SYS", 4, "a COM port (COM1)"},
      {door::kRbbs, "phoenix/crlf/INFO.BBS", 4, "a COM port (COM1)"},
      {door::kWwiv, "dorinfo/crlf/DORINFO1.DEF", 1, "a number"},
      {door::kPhoenix, "wildcat/crlf/CALLINFO.BBS", 2, "a number"},
      {door::kWildcat, "phoenix/crlf/INFO.BBS", 5, "a number"},
      {door::kSpitfire, "wwiv/crlf/CHAIN.TXT", 6, "a number"},
      {door::kTwoAm, "spitfire/crlf/SFDOORS.DAT", 9, "a number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.fixture) + " as type " + std::to_string(c.as));
    const auto kept = door::CheckDropLayout(c.as, ReadFixture(c.fixture));
    ASSERT_FALSE(kept.ok());
    const door::LayoutBreak* broken = &kept.error();
    EXPECT_EQ(broken->line, c.line);
    EXPECT_EQ(broken->expected, c.expected);
  }

  const std::pair<uint8_t, const char*> own[] = {
      {door::kDorinfo, "dorinfo"}, {door::kWwiv, "wwiv"},         {door::kPhoenix, "phoenix"},
      {door::kWildcat, "wildcat"}, {door::kDoorSys, "doorsys"},   {door::kSpitfire, "spitfire"},
      {door::kTwoAm, "2am"},       {door::kDoor32, "door32"},
  };
  for (const auto& [type, folder] : own) {
    for (const char* ends : {"crlf", "lf"}) {
      for (const auto& entry : fs::directory_iterator(kFixtures + folder + "/" + ends)) {
        SCOPED_TRACE(entry.path().string());
        std::ifstream in(entry.path(), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_TRUE(door::CheckDropLayout(type, bytes).ok());
      }
    }
  }

  // The writers' quirks: a local port, a port without its colon or in lower case, numbers with
  // spaces around them or in hexadecimal, empty lines and a file that ends early.
  const std::pair<uint8_t, std::string> quirks[] = {
      {door::kDoorSys, DoorSys({{1, "COM0:"}})},
      {door::kDoorSys, DoorSys({{1, "com2"}, {15, " 110 "}})},
      {door::kDoorSys, DoorSys({{19, "-5"}})},
      {door::kDorinfo, Dorinfo({{4, "0"}, {5, "57600"}})},
      {door::kDorinfo, Dorinfo({{4, "COM0"}, {11, " 255 "}, {12, "60   "}})},
      {door::kDorinfo, Dorinfo({{10, ""}, {11, "$1F"}})},
      {door::kDoor32, Door32({{9, "-1"}})},
      {door::kDoor32, "0\r\n0\r\n"},
      {door::kSpitfire, ""},
  };
  for (const auto& [type, bytes] : quirks) {
    SCOPED_TRACE(bytes.substr(0, 40));
    EXPECT_TRUE(door::CheckDropLayout(type, bytes).ok());
  }
}

// The whole step: the screen names the file, the line and what it should hold; the sysop's
// reports name the file's path and what the line holds; nothing of the file was taken.
TEST(DropFileLayout, AWrongKindEndsTheDoorNamingTheLine) {
  fakes::ScratchDir dir;
  dir.Put("DOOR.SYS", ReadFixture("dorinfo/crlf/DORINFO1.DEF"));
  Rig rig;
  rig.door.info.bbsType = door::kDoorSys;
  rig.door.info.dropPath = DropPath(dir);
  EXPECT_EQ(rig.Read(), 0);
  EXPECT_NE(rig.RowShowing("ERROR: DOOR.SYS line 1: expected a COM port (COM1:)"), 0);
  EXPECT_EQ(rig.door.endNote, "DOOR.SYS line 1: expected a COM port (COM1:) (" +
                                  platform::PathLookedAt(DropPath(dir) + "DOOR.SYS") +
                                  ", line 1: NIGHT OWL BBS)");
  EXPECT_EQ(rig.door.info.userFirstName, "");
}
