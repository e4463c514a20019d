// The sysop's settings: defaults, control-file lines and command-line switches.
#include "doorlayer/settings.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "doorlayer/door.h"
#include "doorlayer/doorinfo.h"
#include "doorlayer/setuperror.h"
#include "fakes/fake_pc.h"
#include "fakes/scratch_dir.h"
#include "platform/dos/files.h"
#include "platform/dos/textfile.h"
#include "platform/program.h"

namespace {

// Every field that the control file may set, for whole-record comparisons.
auto SysopFields(const door::DoorInfo& i) {
  // The tuple holds copies, so it stays valid after the record changes. A new control-file setting
  // has to be added here, or the tests that compare whole records will not notice when a line
  // changes it by mistake. Node number, drop path and line binding come from the command line and
  // are left out.
  return std::make_tuple(i.maxTime, i.quietLocal, i.localColor, i.sysopFirstName, i.sysopLastName,
                         i.bbsName, i.bbsType, i.comPort, i.forcedComPort, i.statusForeColor,
                         i.statusBackColor, i.statusLineOn, i.color1, i.tallScreen, i.useFossil,
                         i.logFile, i.inactivityMinutes, i.countDrops, i.charsetSetting,
                         i.server);
}

// Rows count from 1. The line feed after each row means that a searched text is found only if it
// stands within a single row, so the tests look for short pieces of a message.
std::string ScreenText(const platform::TextScreen& screen) {
  std::string text;
  for (int row = 1; row <= screen.Rows(); ++row) text += screen.RowText(row) + "\n";
  return text;
}

// A door in a fresh scratch directory, which is the current directory during the test.
class SettingsTest : public ::testing::Test, public fakes::ScratchDir {
 protected:
  // The bytes go to the file as given, so a test chooses its own line ends. A failed assertion
  // here leaves this helper but not the test that called it.
  void WriteControlFile(const std::string& bytes) {
    ASSERT_EQ(platform::CodeOf(platform::WriteWholeFile("MOONFLIP.CTL", bytes)), platform::kOk);
  }

  // Declared before the door, which is built on fake.pc: members are constructed in this order and
  // destroyed in the reverse one.
  fakes::FakePc fake;
  door::Door door{fake.pc, {}};
};

// The lines are applied in order to one default record, so a case can also show that a later line
// overrides or undoes an earlier one.
struct LineCase {
  std::vector<std::string> lines;
  std::function<void(door::DoorInfo&)> expect;  // turns the defaults into the expected record
};

// The whole record is compared and not just the field in question, so a line that also disturbs
// another setting fails its case.
TEST(ControlLine, EachLineSetsItsFieldAndNothingElse) {
  // Longer than the limits on names, to show where values are cut: BBSNAME keeps 70 of the 90
  // letters, while LOGFILE keeps its whole path of 99 characters.
  const std::string longName(90, 'B');
  // An empty lambda means that the record must equal the defaults, either because the line is
  // ignored or because a later line restores them, as COLOR does after MONO. Numbers out of range
  // differ by keyword: MAXTIME 70000 wraps to 70000 - 65536 = 4464, but INACTIVITY 70000 stops at
  // 65535.
  const std::vector<LineCase> cases = {
      {{""}, [](auto&) {}},
      {{"     "}, [](auto&) {}},
      {{";MONO"}, [](auto&) {}},
      {{" ;MONO"}, [](auto&) {}},
      {{"  ;MONO"}, [](auto&) {}},  // unrecognised keyword ";MONO"
      {{"MONO ; old"}, [](auto& i) { i.localColor = false; }},
      {{"mono"}, [](auto& i) { i.localColor = false; }},
      {{"MONO", "COLOR"}, [](auto&) {}},
      {{"QUIET"}, [](auto& i) { i.quietLocal = true; }},
      {{"FORCECOM 2"},
       [](auto& i) {
         // FORCECOM sets both fields, whereas COMPORT sets comPort and leaves forcedComPort alone.
         i.comPort = 2;
         i.forcedComPort = 2;
       }},
      {{"FORCECOM $103"},
       [](auto& i) {
         // A "$" starts a hexadecimal number: $103 is 259, and its low byte, 259 - 256 = 3, is the
         // port that remains.
         i.comPort = 3;
         i.forcedComPort = 3;
       }},
      {{"COMPORT 4"}, [](auto& i) { i.comPort = 4; }},
      {{"COMPORT 2", "COMPORT 3"}, [](auto& i) { i.comPort = 3; }},
      {{"SYSOPFIRST   Ann  Marie  "}, [](auto& i) { i.sysopFirstName = "Ann  Marie"; }},
      {{"SysopLast van Dyke"}, [](auto& i) { i.sysopLastName = "van Dyke"; }},
      {{"SYSOPFIRST " + std::string(40, 'x')},
       [](auto& i) { i.sysopFirstName = std::string(30, 'x'); }},
      {{"BbsName  My   Board  "}, [](auto& i) { i.bbsName = "My   Board"; }},
      {{"BBSNAME " + longName}, [&](auto& i) { i.bbsName = longName.substr(0, 70); }},
      {{"bbstype pcb14"}, [](auto& i) { i.bbsType = door::kPcBoard14; }},
      {{"BBSTYPE QUICK"}, [](auto& i) { i.bbsType = door::kRbbs; }},
      {{"BBSTYPE RBBS"}, [](auto& i) { i.bbsType = door::kRbbs; }},
      {{"BBSTYPE SYSOP"}, [](auto& i) { i.bbsType = door::kSysopLogon; }},
      {{"BBSTYPE PCB12", "BBSTYPE LOCAL"}, [](auto& i) { i.bbsType = door::kLocalLogon; }},
      {{"BBSTYPE 2am extra words"}, [](auto& i) { i.bbsType = door::kTwoAm; }},
      {{"BBSTYPE WWIV"}, [](auto& i) { i.bbsType = door::kWwiv; }},
      {{"BBSTYPE PHOENIX"}, [](auto& i) { i.bbsType = door::kPhoenix; }},
      {{"BBSTYPE WILDCAT"}, [](auto& i) { i.bbsType = door::kWildcat; }},
      {{"BBSTYPE DOORSYS"}, [](auto& i) { i.bbsType = door::kDoorSys; }},
      {{"BBSTYPE SPITFIRE"}, [](auto& i) { i.bbsType = door::kSpitfire; }},
      {{"BBSTYPE DOOR32"}, [](auto& i) { i.bbsType = door::kDoor32; }},
      {{"STATUS OFF"}, [](auto& i) { i.statusLineOn = false; }},
      {{"STATUS OFF", "status on"}, [](auto&) {}},
      {{"MAXTIME 60"}, [](auto& i) { i.maxTime = 60; }},
      {{"MAXTIME"}, [](auto& i) { i.maxTime = 0; }},
      {{"MAXTIME\t60"}, [](auto&) {}},  // one unrecognised word
      {{"MAXTIME 6O"}, [](auto& i) { i.maxTime = 0; }},
      {{"MAXTIME 70000"}, [](auto& i) { i.maxTime = 70000 & 0xFFFF; }},
      {{"MAXTIMES 60"}, [](auto&) {}},
      {{"INTERNAL"}, [](auto& i) { i.useFossil = false; }},
      {{"STATFORE 14", "STATBACK 1"},
       [](auto& i) {
         // Two lines that each set one colour: the second must not reset what the first one set.
         i.statusForeColor = 14;
         i.statusBackColor = 1;
       }},
      {{"COLOR1"}, [](auto& i) { i.color1 = true; }},
      {{"43LINE"}, [](auto& i) { i.tallScreen = true; }},
      {{"SOUNDBLASTER", "SBINT 5", "SBADDR $220"}, [](auto&) {}},
      // The log's path is kept as written, inner spaces and case too, and is not cut to 80
      // characters as other values are: a path cut short would name another file.
      {{"logfile  Logs/Door Log.txt  "}, [](auto& i) { i.logFile = "Logs/Door Log.txt"; }},
      {{"LOGFILE /var/log/" + longName},
       [&](auto& i) { i.logFile = "/var/log/" + longName; }},
      {{"LOGFILE a.log", "LOGFILE"}, [](auto&) {}},
      {{"CHARSET UTF8"}, [](auto& i) { i.charsetSetting = platform::Charset::kUtf8; }},
      {{"charset cp437"}, [](auto& i) { i.charsetSetting = platform::Charset::kCp437; }},
      {{"CHARSET UTF8", "CHARSET AUTO"}, [](auto&) {}},
      {{"INACTIVITY 5"}, [](auto& i) { i.inactivityMinutes = 5; }},
      {{"INACTIVITY $A"}, [](auto& i) { i.inactivityMinutes = 10; }},
      {{"INACTIVITY 5", "INACTIVITY 0"}, [](auto&) {}},
      {{"INACTIVITY -5"}, [](auto&) {}},
      {{"INACTIVITY five"}, [](auto&) {}},
      {{"INACTIVITY"}, [](auto&) {}},
      {{"INACTIVITY 70000"}, [](auto& i) { i.inactivityMinutes = 65535; }},
      {{"countdrops"}, [](auto& i) { i.countDrops = true; }},
      // A door server's lines. A tag that is none leaves its line unread; a tag's last line wins.
      {{"bbstag abc port:5001 FROM:192.0.2.0/24"},
       [](auto& i) {
         // The tag is stored in upper case and the links in the order written. The expected links
         // come from ParseServerLink, so this case checks how the line is taken apart, while the
         // words themselves are tested with the server links.
         i.server.bbses = {{"ABC", {*door::ParseServerLink("port:5001"),
                                    *door::ParseServerLink("from:192.0.2.0/24")}}};
       }},
      {{"BBSTAG ABC port:5001", "BBSTAG XYZ", "BBSTAG abc from:2001:db8::/32"},
       [](auto& i) {
         // The second ABC line replaces the first one whole: port:5001 is gone, not joined by the
         // new address. XYZ has no link words and is still listed, with no links.
         i.server.bbses = {{"XYZ", {}}, {"ABC", {*door::ParseServerLink("from:2001:db8::/32")}}};
       }},
      {{"BBSTAG TOOLONGTAG port:1", "BBSTAG A.B port:1", "BBSTAG"}, [](auto&) {}},
      {{"BBSTAG MY-BBS_2 port:1"},
       [](auto& i) { i.server.bbses = {{"MY-BBS_2", {*door::ParseServerLink("port:1")}}}; }},
      {{"UNTAGGED"}, [](auto& i) { i.server.untaggedTaken = true; }},
      {{"UNTAGGED  port:6000 "},
       [](auto& i) {
         // With link words UNTAGGED is held to those links, and without them it takes untagged
         // callers from any link. The case after this one shows that a later bare UNTAGGED clears
         // the links of an earlier line.
         i.server.untaggedTaken = true;
         i.server.untaggedLinks = {*door::ParseServerLink("port:6000")};
       }},
      {{"UNTAGGED port:6000", "UNTAGGED"}, [](auto& i) { i.server.untaggedTaken = true; }},
      {{"VISITTIME 45"}, [](auto& i) { i.server.visitTime = 45; }},
      {{"VISITTIME forty"}, [](auto& i) { i.server.visitTime = 0; }},
      {{"ONEBBS"}, [](auto& i) { i.server.oneBbs = true; }},
  };
  for (const LineCase& c : cases) {
    door::DoorInfo info;
    for (const std::string& line : c.lines) {
      // Ignored lines must succeed as well: comments, blank lines and unknown keywords are not
      // errors, so an old control file with unused keywords still loads.
      EXPECT_TRUE(door::ApplyControlLine(line, info).ok()) << line;
    }
    // The expected record starts from the same defaults, so whatever the case does not change must
    // have been left alone.
    door::DoorInfo expected;
    c.expect(expected);
    EXPECT_EQ(SysopFields(info), SysopFields(expected)) << "lines: " << c.lines.front();
  }
}

TEST(ControlLine, BadBbsTypeOrStatusIsAnInvalidParameterThatChangesNothing) {
  // These keywords are known but their values are not, which is an error, unlike an unknown
  // keyword. A tab does not separate words, so "port:6000\tport:6001" is a single word and no
  // link.
  for (const std::string line :
       {"BBSTYPE FIDO", "BBSTYPE", "STATUS YES", "STATUS", "CHARSET LATIN1", "CHARSET",
        // A word that is no link is never dropped: UNTAGGED would then take any link.
        "BBSTAG ABC port:5001 port:70000", "BBSTAG ABC 192.0.2.7", "UNTAGGED from:192.0.2",
        "UNTAGGED port:6000\tport:6001"}) {
    door::DoorInfo info;
    // Neither value is the default, so a line that fell back to the default on error would be
    // caught as well as one that stored something.
    info.bbsType = door::kWwiv;
    info.statusLineOn = false;
    const auto applied = door::ApplyControlLine(line, info);
    // Fatal, because the next line reads the error, which is there only when the call failed.
    ASSERT_FALSE(applied.ok()) << line;
    EXPECT_EQ(applied.error().message, "Invalid parameter") << line;
    EXPECT_EQ(info.bbsType, door::kWwiv) << line;
    EXPECT_FALSE(info.statusLineOn) << line;
    // A line is taken whole or not at all: "BBSTAG ABC port:5001 port:70000" begins with a good
    // link and must still leave no entry for ABC.
    EXPECT_EQ(info.server, door::ServerSettings{}) << line;
  }
}

// The expected type, node and path are given in full for every row, so a switch that disturbs one
// of the others is noticed.
struct SwitchCase {
  std::vector<std::string> args;
  uint8_t bbsType;
  uint8_t nodeNumber;
  std::string dropPath;
};

TEST(CommandLine, SwitchesSetTypeNodeAndPath) {
  // The letter after the slash decides and its case does not matter, so /LOCAL acts as /L. A value
  // must follow in the same parameter: "/N" "2" gives node 0. Nodes are kept in one byte, so /N300
  // becomes 300 - 256 = 44. Paths are put in upper case and end in exactly one backslash, which
  // leaves "\" for a bare /P. When a switch is repeated, the last one counts.
  const std::vector<SwitchCase> cases = {
      {{}, door::kPcBoard14, 1, ""},
      {{"/L"}, door::kLocalLogon, 1, ""},
      {{"/m"}, door::kMaintenance, 1, ""},
      {{"/S"}, door::kDorinfo, 1, ""},
      {{"/L", "/M"}, door::kMaintenance, 1, ""},
      {{"/M", "/s", "/L"}, door::kLocalLogon, 1, ""},
      {{"/LOCAL"}, door::kLocalLogon, 1, ""},
      {{"/N3"}, door::kPcBoard14, 3, ""},
      {{"/N300"}, door::kPcBoard14, 44, ""},
      {{"/n$0a"}, door::kPcBoard14, 10, ""},
      {{"/N", "2"}, door::kPcBoard14, 0, ""},  // the value belongs to the same parameter
      {{"/N2", "/N5"}, door::kPcBoard14, 5, ""},
      {{"/pc:\\bbs"}, door::kPcBoard14, 1, "C:\\BBS\\"},
      {{"/Pnode2\\"}, door::kPcBoard14, 1, "NODE2\\"},
      {{"/P"}, door::kPcBoard14, 1, "\\"},
      {{"/p", "c:\\bbs"}, door::kPcBoard14, 1, "\\"},
      {{"/Pa", "/Pb"}, door::kPcBoard14, 1, "B\\"},
      {{"2", "/", "L", "-L", "/X9"}, door::kPcBoard14, 1, ""},
  };
  for (const SwitchCase& c : cases) {
    door::DoorInfo info;
    info.bbsType = door::kPcBoard14;  // as a control file would have set it
    // A leftover path, to show that it is cleared: rows without /P expect an empty path and not
    // this one.
    info.dropPath = "OLD\\";
    door::ApplyCommandLine(c.args, info);
    std::string shown;
    for (const auto& a : c.args) shown += a + " ";
    EXPECT_EQ(info.bbsType, c.bbsType) << shown;
    EXPECT_EQ(info.nodeNumber, c.nodeNumber) << shown;
    EXPECT_EQ(info.dropPath, c.dropPath) << shown;
  }
}

// What follows /C is kept to the letter, colons, commas and lower case included. It gets neither
// the upper case nor the closing backslash of /P, either of which would spoil a device path such
// as /dev/ttyS0.
TEST(CommandLine, TheLineSwitchKeepsItsBindingAsTyped) {
  struct Case {
    std::vector<std::string> args;
    std::string binding;
  } cases[] = {
      {{"/Cfd:5"}, "fd:5"},
      {{"/ctcp:127.0.0.1:4001,telnet", "/N2"}, "tcp:127.0.0.1:4001,telnet"},
      {{"/Ctty:/dev/ttyS0", "/Cfd:6"}, "fd:6"},  // the last one counts
      {{"/C"}, ""},
      {{"/N2", "/Xfd:5"}, ""},  // another letter is ignored
  };
  for (const Case& c : cases) {
    door::DoorInfo info;
    door::ApplyCommandLine(c.args, info);
    EXPECT_EQ(info.lineBinding, c.binding) << c.args[0];
  }
}

// Loading must first put the defaults back and then apply the lines. If it only applied lines to
// the record as it stood, an empty file would leave the values set below in place.
TEST_F(SettingsTest, EmptyControlFileRestoresEveryDefault) {
  WriteControlFile("");
  door.info.maxTime = 5;
  door.info.quietLocal = true;
  door.info.localColor = false;
  door.info.sysopFirstName = "X";
  door.info.sysopLastName = "Y";
  door.info.bbsName = "Z";
  door.info.bbsType = door::kWwiv;
  door.info.comPort = 4;
  door.info.forcedComPort = 4;
  door.info.statusForeColor = 3;
  door.info.statusBackColor = 3;
  door.info.statusLineOn = false;
  door.info.color1 = true;
  door.info.tallScreen = true;
  door.info.useFossil = false;
  door.info.logFile = "old.log";
  door.info.inactivityMinutes = 5;
  door.info.countDrops = true;
  door.info.server.oneBbs = true;
  door.info.server.bbses = {{"ABC", {}}};
  door.info.nodeNumber = 7;  // not a setting of the control file: kept

  // The door has no arguments here, so a change of the node number could not come from a switch.
  door::LoadDoorSettings(door, "MOONFLIP.CTL");

  EXPECT_EQ(SysopFields(door.info), SysopFields(door::DoorInfo{}));
  // Named outright, because the comparison above would go on passing if the default itself were
  // changed.
  EXPECT_EQ(door.info.bbsType, door::kLocalLogon);
  EXPECT_EQ(door.info.nodeNumber, 7);
}

TEST_F(SettingsTest, FileLinesThenCommandLine) {
  // The tab makes "MAXTIME\t60" one unknown word that is skipped, so the 45 of the next line
  // counts. The tail mixes line ends to show that LF alone, CR alone and the end of the file each
  // close a line.
  WriteControlFile(platform::DosLines({
                       "; written by hand",
                       "SYSOPFIRST Ann",
                       "sysoplast Smith",
                       "",
                       "BBSTYPE PCB14",
                       "MAXTIME\t60",
                       "MAXTIME 45",
                       "STATUS off",
                   }) +
                   "COMPORT 2\nMONO\rQUIET");  // bare LF and CR line ends, no end on the last
  // Set after the door was built, which is early enough: the arguments are read when the settings
  // are loaded.
  door.args = {"/L", "/N4", "/Pc:\\bbs"};

  door::LoadDoorSettings(door, "moonflip.ctl");  // found without regard to case

  door::DoorInfo expected;
  expected.sysopFirstName = "Ann";
  expected.sysopLastName = "Smith";
  expected.bbsType = door::kLocalLogon;  // /L wins over BBSTYPE
  expected.maxTime = 45;
  expected.statusLineOn = false;
  expected.comPort = 2;
  expected.localColor = false;
  expected.quietLocal = true;
  EXPECT_EQ(SysopFields(door.info), SysopFields(expected));
  // Node and path are checked on their own, as SysopFields does not hold them.
  EXPECT_EQ(door.info.nodeNumber, 4);
  EXPECT_EQ(door.info.dropPath, "C:\\BBS\\");
}

TEST_F(SettingsTest, BadValueEndsTheDoorWithItsErrorButEarlierLinesCount) {
  for (const std::string bad : {"BBSTYPE FIDO", "STATUS YES"}) {
    SCOPED_TRACE(bad);
    // Each bad line gets its own machine and door, so that the screen and the settings of the
    // first halt cannot satisfy the checks of the second.
    fakes::FakePc machine;
    door::Door fresh(machine.pc, {"/M"});
    // The bad line stands between two good ones: MAXTIME before it must have counted and MONO
    // after it must not.
    WriteControlFile(platform::DosLines({"MAXTIME 30", bad, "MONO"}));
    // A bad value halts with code 0, unlike a missing file, which halts with 104.
    EXPECT_EQ(fakes::HaltCodeOf([&] { door::LoadDoorSettings(fresh, "MOONFLIP.CTL"); }), 0);
    EXPECT_EQ(fresh.info.maxTime, 30);
    EXPECT_TRUE(fresh.info.localColor);                // the line after was not read
    // This is the default type. Had the command line been applied, /M would have made it
    // kMaintenance.
    EXPECT_EQ(fresh.info.bbsType, door::kLocalLogon);  // nor the command line
    const std::string screen = ScreenText(machine.pc.screen);
    EXPECT_NE(screen.find("ERROR: Invalid parameter"), std::string::npos) << screen;
    EXPECT_EQ(screen.find(bad), std::string::npos) << "the line itself is not shown";
  }
}

// Notes of 16 bytes a line, as many as fill this many bytes.
std::string Notes(size_t bytes) {
  // Fourteen characters and CR LF make the 16 bytes. A size that is a multiple of 16 is met
  // exactly, which the test of the bound relies on; another size is rounded up to a whole line.
  std::string notes;
  while (notes.size() < bytes) notes += "; note 1234567\r\n";
  return notes;
}

TEST_F(SettingsTest, EveryLineOfALongControlFileCounts) {
  // The notes take 71680 bytes, or 4480 lines, so the four settings lie beyond the first 64 KB of
  // the file and are lost if reading stops there.
  WriteControlFile(Notes(70 * 1024) + platform::DosLines({"LOGFILE door.log", "INACTIVITY 5",
                                                          "COUNTDROPS", "FORCECOM 2"}));
  door::LoadDoorSettings(door, "MOONFLIP.CTL");
  EXPECT_EQ(door.info.logFile, "door.log");
  EXPECT_EQ(door.info.inactivityMinutes, 5);
  EXPECT_TRUE(door.info.countDrops);
  EXPECT_EQ(door.info.forcedComPort, 2);
}

TEST_F(SettingsTest, AControlFileOverItsBoundEndsTheDoorSayingWhereReadingStopped) {
  // The bound falls just after line 65536; the file goes on with more lines.
  ASSERT_EQ(platform::kMaxControlFile, 65536u * 16);
  WriteControlFile(Notes(platform::kMaxControlFile) + "MONO\r\n");
  door.args = {"/N3"};
  EXPECT_EQ(fakes::HaltCodeOf([&] { door::LoadDoorSettings(door, "MOONFLIP.CTL"); }), 0);
  EXPECT_EQ(door.endNote, "Configuration file, MOONFLIP.CTL, is over 1 MB: stopped in line 65537 (" +
                              platform::PathLookedAt("MOONFLIP.CTL") + ")");
  // Here the switches are still applied before the door ends, whereas a bad value ends it with the
  // command line unread.
  EXPECT_EQ(door.info.nodeNumber, 3);  // the log names the node
  // The screen is searched for the start of the message; its full wording, with the path looked
  // at, is checked in the end note above.
  EXPECT_NE(ScreenText(fake.pc.screen).find("ERROR: Configuration file, MOONFLIP.CTL, is over"),
            std::string::npos);

  // A Ctrl-Z within the bound ends the text: what follows it is no line, however long.
  fakes::FakePc machine;
  door::Door fresh(machine.pc, {});
  // The file as a whole is over the bound by the MONO line and the Ctrl-Z, so loading succeeds
  // only if the end of the text is found before the size is judged.
  WriteControlFile("MONO\r\n\x1a" + Notes(platform::kMaxControlFile));
  // Called without HaltCodeOf, since loading is expected to return normally.
  door::LoadDoorSettings(fresh, "MOONFLIP.CTL");
  EXPECT_FALSE(fresh.info.localColor);
}

TEST_F(SettingsTest, MissingControlFileEndsWith104) {
  door.args = {"/?"};
  // A missing file is an error with its own halt code: the door does not go on with the defaults,
  // as it does with an empty file.
  EXPECT_EQ(fakes::HaltCodeOf([&] { door::LoadDoorSettings(door, "MOONFLIP.CTL"); }), 104);
  EXPECT_NE(ScreenText(fake.pc.screen).find("ERROR: Configuration file, MOONFLIP.CTL, is missing!"),
            std::string::npos)
      << ScreenText(fake.pc.screen);
}

}  // namespace
