// The logons at the sysop's keyboard and the system-information screen.
#include "doorlayer/logon.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "doorlayer/door.h"
#include "fakes/fake_pc.h"

namespace {

using ::testing::ElementsAreArray;

// The screen's first rows, trailing blanks removed.
std::vector<std::string> Rows(const platform::TextScreen& screen, int count) {
  // RowText counts rows from 1, while the vector counts from 0, so screen row 14 ends up at index
  // 13.
  std::vector<std::string> rows;
  for (int row = 1; row <= count; ++row) {
    std::string text = screen.RowText(row);
    // On a blank row find_last_not_of returns npos, and npos + 1 wraps round to 0, so the whole
    // text is erased and the row compares equal to "".
    text.erase(text.find_last_not_of(' ') + 1);
    rows.push_back(text);
  }
  return rows;
}

// Each row is searched by itself, so a text that runs on from one row to the next is not found.
bool Shows(const platform::TextScreen& screen, const std::string& text) {
  for (int row = 1; row <= screen.Rows(); ++row) {
    if (screen.RowText(row).find(text) != std::string::npos) return true;
  }
  return false;
}

// The caller as a local logon with no question asked leaves it: name, access level, two hours,
// full graphics, local mode, and the one key typed still unread.
void ExpectLoggedOnLocally(const door::Door& door, const fakes::FakePc& fake,
                           const std::string& first, const std::string& last, int access) {
  EXPECT_EQ(door.info.userFirstName, first);
  EXPECT_EQ(door.info.userLastName, last);
  EXPECT_EQ(door.info.accessLevel, access);
  EXPECT_EQ(door.info.timeLeft, 120);
  EXPECT_EQ(door.info.graphicsLevel, 3);
  EXPECT_TRUE(door.info.localMode);
  // The callers type exactly one key before the logon, so a size of 0 here would mean that the
  // logon had read it.
  EXPECT_EQ(fake.keyboard.keys.size(), 1u) << "no key is read";
}

// Code page 437 line-drawing characters. The 31 horizontals match the width of the titles between
// their side bars: "Local Logon" has 10 blanks on both sides, 10 + 11 + 10 = 31.
const std::string kTop = "\xDA" + std::string(31, '\xC4') + "\xBF";
const std::string kBottom = "\xC0" + std::string(31, '\xC4') + "\xD9";

struct NameCase {
  // A row with an extended key gives its length, 9 in the case below, because a string built from
  // a bare literal would end at the first \0.
  std::string keys;  // typed on the local keyboard; "\0" and a scan code for an extended key
  std::string first, last;
  bool askedLastName;
};

TEST(LocalLogon, NameRules) {
  // The expected names follow one split: what stands before the first blank is the first name, and
  // the rest, with its blanks taken out, is the last name. So "  bob smith" has an empty first
  // name and BOBSMITH as the last, and "mary ann smith" gives MARY and ANNSMITH. The second prompt
  // comes when the split leaves no last name, as after "bob" or three blanks. Each part is cut at
  // 30 characters.
  const std::vector<NameCase> cases = {
      {"\r", "ANN", "SMITH", false},  // blank: the sysop, upper-cased
      {"Bob\rjones\r", "BOB", "JONES", true},
      {"  bob smith\r", "", "BOBSMITH", false},
      {"mary ann smith\r", "MARY", "ANNSMITH", false},
      {"bob\r\r", "BOB", "", true},  // asked once; an empty answer stays empty
      {"   \r\r", "", "", true},
      {"d'arcy\rmc-kay\r", "D'ARCY", "MC-KAY", true},
      {"boX\bb\b\bob  Jones\r", "BOB", "JONES", false},
      {"\b\bbo\b\bjo\r\bx\r", "JO", "X", true},  // BS on an empty line does nothing
      {std::string("b\0Hob\0Kx\r", 9) + "y\r", "BOBX", "Y", true},  // extended keys ignored
      {std::string(40, 'a') + " " + std::string(40, 'b') + "\r", std::string(30, 'A'),
       std::string(30, 'B'), false},
  };
  for (const NameCase& c : cases) {
    fakes::FakePc fake;
    door::Door door(fake.pc, {"/L"});
    door.info.sysopFirstName = "Ann";
    door.info.sysopLastName = "smith";
    // Both answers are queued before the logon starts, so one call runs through all its prompts.
    fake.keyboard.Type(c.keys);

    door::LocalLogon(door);

    EXPECT_EQ(door.info.userFirstName, c.first) << c.keys;
    EXPECT_EQ(door.info.userLastName, c.last) << c.keys;
    EXPECT_EQ(Shows(fake.pc.screen, "Please enter your last name:"), c.askedLastName) << c.keys;
    // An empty queue shows that the logon read as many lines as the row holds. Had it skipped the
    // second prompt in "Bob\rjones\r", the keys of "jones" would still be here.
    EXPECT_TRUE(fake.keyboard.keys.empty()) << c.keys;
    EXPECT_EQ(door.info.accessLevel, 255);
    EXPECT_EQ(door.info.timeLeft, 120);
    EXPECT_EQ(door.info.graphicsLevel, 3);
    EXPECT_TRUE(door.info.localMode);
  }
}

TEST(LocalLogon, ScreenWithBoxPromptsAndEcho) {
  fakes::FakePc fake;
  door::Door door(fake.pc, {"/L"});
  door.info.sysopFirstName = "Ann";
  door.info.sysopLastName = "Smith";
  fake.keyboard.Type("bobX\b\r", 100);  // the sysop types a moment after the prompt
  fake.keyboard.Type("jones\r", 200);

  door::LocalLogon(door);

  // The echo keeps the case as typed, though the stored names are upper-cased, and the backspace
  // has wiped the X from the screen too. The prompt shows the sysop's name as it is set, not in
  // capitals.
  EXPECT_THAT(Rows(fake.pc.screen, 10),
              ElementsAreArray<std::string>({
                  "",
                  kTop,
                  "\xB3          Local Logon          \xB3",
                  kBottom,
                  "",
                  "Please enter your name below (or leave blank for Ann Smith):",
                  ">bob",
                  "Please enter your last name:",
                  ">jones",
                  "",
              }));
  EXPECT_GT(fake.pc.waits, 0) << "waits for the keys instead of reading nothing";
}

TEST(LocalLogon, PositiveFirstParameterIsTheNode) {
  // Just the first parameter counts, so "/L" before "2" leaves the node alone. A dollar sign marks
  // hexadecimal, and 300 comes out as 300 - 256 = 44. Zero, a negative number, trailing letters or
  // no parameter at all keep the node that was there.
  const std::vector<std::pair<std::vector<std::string>, int>> cases = {
      {{"2", "/L"}, 2}, {{"/L", "2"}, 9}, {{"300"}, 44}, {{"$0F"}, 15},
      {{"0"}, 9},       {{"-3"}, 9},      {{"2x"}, 9},   {{}, 9},
  };
  for (const auto& [args, node] : cases) {
    fakes::FakePc fake;
    door::Door door(fake.pc, args);
    // None of the parameters stands for 9, so finding 9 afterwards proves that the logon left the
    // number untouched.
    door.info.nodeNumber = 9;
    fake.keyboard.Type("\r");
    door::LocalLogon(door);
    // front() on an empty vector is undefined, and the last case has no parameters, hence the
    // check before it is used in the message.
    EXPECT_EQ(door.info.nodeNumber, node) << (args.empty() ? "" : args.front());
  }
}

TEST(MaintenanceLogon, SystemMaintWithoutAQuestion) {
  fakes::FakePc fake;
  door::Door door(fake.pc, {"/M"});
  fake.keyboard.Type("x");
  door::MaintenanceLogon(door);
  ExpectLoggedOnLocally(door, fake, "SYSTEM", "MAINT", 0);
  // Unlike the two other logons, this one draws no box: the rows where its top and title would
  // stand are blank.
  EXPECT_THAT(Rows(fake.pc.screen, 3), ElementsAreArray<std::string>({"", "", ""}));
}

TEST(SysopLogon, TakesTheSysopsNameAndShowsIt) {
  fakes::FakePc fake;
  door::Door door(fake.pc, {});
  door.info.sysopFirstName = "ann";
  // The blank inside this last name must survive as "DE WIT". A name typed at the local logon
  // would lose it, since blanks after the first name are dropped there.
  door.info.sysopLastName = "de Wit";
  fake.keyboard.Type("x");
  door::SysopLogon(door);
  ExpectLoggedOnLocally(door, fake, "ANN", "DE WIT", 255);
  EXPECT_THAT(Rows(fake.pc.screen, 7), ElementsAreArray<std::string>({
                                           "",
                                           kTop,
                                           "\xB3        Sysop Fast Logon       \xB3",
                                           kBottom,
                                           "",
                                           "Assuming user name of : ANN DE WIT",
                                           "",
                                       }));
}

TEST(SystemInfo, LayoutWithAlignedLabels) {
  fakes::FakePc fake;
  door::Door door(fake.pc, {});
  door::DoorInfo& i = door.info;
  i.baudRate = 38400;
  i.localMode = false;
  i.graphicsLevel = 3;
  // A negative time is shown with its sign, not raised to zero.
  i.timeLeft = -5;
  i.comPort = 2;
  i.userFirstName = "BOB";
  i.userLastName = "JONES";
  i.accessLevel = 65535;
  i.nodeNumber = 12;
  i.bbsType = door::kDorinfo;
  i.dropPath = "C:\\BBS\\";
  // The fields appear in the order character set, how it was found, client name, columns and rows.
  // The escape character at the end of the name must not reach the screen as it is; a dot stands
  // in its place, giving "XTERM.".
  i.terminal = {platform::Charset::kUtf8, "probed", "XTERM\x1b", 100, 30};

  door::ShowSystemInfo(door);

  // The labels are padded so that their colons all fall in column 13. This box has 28 horizontals,
  // fewer than the logon boxes, so kTop and kBottom do not fit it.
  EXPECT_THAT(Rows(fake.pc.screen, 20), ElementsAreArray<std::string>({
                                            "",
                                            "\xDA" + std::string(28, '\xC4') + "\xBF",
                                            "\xB3 Current System Information \xB3",
                                            "\xC0" + std::string(28, '\xC4') + "\xD9",
                                            "",
                                            "   Baud rate: 38400",
                                            "       Local: FALSE",
                                            "    Graphics: 3",
                                            "   Time left: -5",
                                            "    Com Port: 2",
                                            "        User: BOB JONES",
                                            "Access level: 65535",
                                            " Node number: 12",
                                            "    Terminal: UTF-8 (probed), XTERM., 100x30",
                                            "",
                                            "Software....: QBBS",
                                            "Drop file...: DORINFO12.DEF",
                                            "Drop Path...: C:\\BBS\\",
                                            "",
                                            "",
                                        }));
}

// The longest of each part: the client's name is cut, and the line stays on one row.
TEST(SystemInfo, TheTerminalLineOfTheLongestNameAndSizeFitsARow) {
  fakes::FakePc fake;
  door::Door door(fake.pc, {});
  door.info.localMode = false;
  door.info.terminal = {platform::Charset::kCp437, "no report", std::string(40, 'N'), 65535,
                        65535};
  door::ShowSystemInfo(door);
  const std::string expected =
      "    Terminal: CP437 (no report), " + std::string(32, 'N') + ", 65535x65535";
  // The label and character set take 33 characters, the cut name 32 and the size 13 with its comma
  // and blank, 78 in all.
  ASSERT_LE(expected.size(), 79u);
  EXPECT_EQ(Rows(fake.pc.screen, 20)[13], expected);
  // A line too long for its row would spill into this one, so it has to stay blank.
  EXPECT_EQ(Rows(fake.pc.screen, 20)[14], "");
}

TEST(SystemInfo, SoftwareAndDropFileByType) {
  struct Case {
    // The node matters for the file name of kDorinfo, where node 2 gives DORINFO2.DEF.
    uint8_t type, node;
    std::string software, dropFile;
  };
  const std::vector<Case> cases = {
      {door::kDorinfo, 2, "QBBS", "DORINFO2.DEF"},
      {door::kRbbs, 1, "RBBS 16+", "DORINFO1.DEF"},
      {door::kLocalLogon, 1, "Local", "n/a"},
      {door::kMaintenance, 1, "Maint", "n/a"},
      {door::kSysopLogon, 1, "Sysop", "n/a"},
      {door::kNoDropFile, 1, "n/a", ""},
      {door::kPcBoard12, 1, "PCBoard 12", "PCBOARD.SYS"},
      {door::kPcBoard14, 1, "PCBoard 14", "PCBOARD.SYS"},
      {door::kWwiv, 1, "WWIV", "CHAIN.TXT"},
      {door::kPhoenix, 1, "Phoenix", "INFO.BBS"},
      {door::kWildcat, 1, "Wildcat", "CALLINFO.BBS"},
      {door::kDoorSys, 1, "DOORSYS", "DOOR.SYS"},
      {door::kSpitfire, 1, "Spitfire", "SFDOORS.DAT"},
      {door::kTwoAm, 1, "2am-bbs", "JUMPER.DAT"},
      {door::kDoor32, 1, "DOOR32", "DOOR32.SYS"},
  };
  for (const Case& c : cases) {
    fakes::FakePc fake;
    door::Door door(fake.pc, {});
    door.info.bbsType = c.type;
    door.info.nodeNumber = c.node;
    door.info.localMode = true;
    door::ShowSystemInfo(door);
    // Whole rows, so that an empty drop-file name still shows its label.
    auto row = [](std::string text) { return text + std::string(80 - text.size(), ' '); };
    EXPECT_EQ(fake.pc.screen.RowText(7), row("       Local: TRUE"));
    // The rows stand one higher than in the layout test, 15 and 16 instead of 16 and 17, as no
    // Terminal row comes before them here.
    EXPECT_EQ(fake.pc.screen.RowText(15), row("Software....: " + c.software));
    EXPECT_EQ(fake.pc.screen.RowText(16), row("Drop file...: " + c.dropFile));
  }
}

}  // namespace
