// The sysop's hot keys, the status row, the key help, chat and the shell escape.
#include "doorlayer/sysopkeys.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "doorlayer/sysop_fixture.h"
#include "doorlayer/chat.h"
#include "doorlayer/console.h"
#include "doorlayer/door.h"
#include "doorlayer/localscreen.h"
#include "doorlayer/shell.h"
#include "doorlayer/statusline.h"
#include "fakes/child_process.h"
#include "fakes/environment.h"
#include "fakes/scratch_dir.h"

namespace {

using sysop_testing::Trimmed;
using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

constexpr uint8_t kAltC = 0x2E, kAltD = 0x20, kAltH = 0x23, kAltI = 0x17;

class SysopKeysTest : public sysop_testing::SysopTest {
 protected:
  // The base fixture goes first because it sets the window to rows 1 to 24, leaving row 25 for the
  // status row. The table and the time belong to the door object itself, so a test that calls
  // MakeDoor has to set again what it needs.
  void SetUp() override {
    SysopTest::SetUp();
    door::BuildHotKeyTable(*door);
    StartTime(60);
  }

  // Every letter's entry records its letter when it runs.
  std::string ran;
  // Swaps the actions of all 26 entries for recorders, so no real chat or shell starts, and leaves
  // the help texts alone. The letter is captured by value because the loop variable is gone when
  // the action runs.
  void RecordEveryLetter() {
    for (int i = 0; i < 26; ++i) {
      char letter = static_cast<char>('A' + i);
      door->hotKeys[i].action = [this, letter](door::Door&) { ran.push_back(letter); };
    }
  }

  uint8_t AttrAt(int column, int row) { return pc.screen.At(column, row).attr; }
};

// Tries all 256 codes and compares whole maps, so a missing letter fails, and so does a code that
// runs a letter it should not.
TEST_F(SysopKeysTest, ScanCodesNameTheLettersOfThePcKeyboard) {
  RecordEveryLetter();
  std::map<int, char> named;
  for (int code = 0; code < 256; ++code) {
    // Emptied for each code, or ran[0] would still be the letter of an earlier one.
    ran.clear();
    bool taken = door::HandleHotKey(*door, static_cast<uint8_t>(code));
    EXPECT_EQ(taken, !ran.empty()) << code;
    if (!ran.empty()) named[code] = ran[0];
  }
  std::map<int, char> expected;
  const char* rows[] = {"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
  // Letters in a keyboard row have consecutive scan codes, so a row's first code plus the index
  // gives the rest: C is third in the bottom row, 0x2C + 2 = 0x2E, which is kAltC.
  int firsts[] = {0x10, 0x1E, 0x2C};
  for (int r = 0; r < 3; ++r) {
    for (int i = 0; rows[r][i] != '\0'; ++i) expected[firsts[r] + i] = rows[r][i];
  }
  EXPECT_EQ(named, expected);
}

TEST_F(SysopKeysTest, TheTableHoldsFourKeysAndEveryOtherAltKeyReachesTheGame) {
  std::vector<std::string> entries;
  for (int i = 0; i < 26; ++i) {
    const door::HotKey& key = door->hotKeys[i];
    // Action and help text must come together: a key that works but is not described fails here,
    // and so does a description without an action.
    EXPECT_EQ(static_cast<bool>(key.action), !key.helpText.empty()) << char('A' + i);
    if (key.action) entries.push_back(std::string(1, char('A' + i)) + " " + key.helpText);
  }
  EXPECT_THAT(entries, ElementsAre("C Forced Chat", "D Drop To Dos", "H Help", "I System Info"));

  struct Case {
    uint8_t scanCode;
    uint8_t key;
  } cases[] = {
      {0x31, '1'},  // ALT-N
      {0x32, '2'},  // ALT-M
      {0x2D, '-'},  // ALT-X
      {0x3B, ';'},  // F1, above the letters
      {0x4B, 'K'},  // left arrow
  };
  // An extended key is queued as a 0 and its scan code. With no entry to take it, GetKey swallows
  // the 0 and returns the scan code as an ordinary character, so 0x31 arrives as '1'.
  for (const Case& c : cases) {
    keyboard.Extended(c.scanCode);
    EXPECT_EQ(door::GetKey(*door), c.key) << int(c.scanCode);
  }
}

TEST_F(SysopKeysTest, NothingTheCallerSendsReachesAHotKeyOrTheTime) {
  Remote();
  RecordEveryLetter();
  // NULs followed by the scan codes of ALT-C, the arrows and F1, and a cursor key.
  for (int b : std::initializer_list<int>{0x00, kAltC, 0x00, 72, 0x00, 80, 0x1B, '[', 'A', 0x00,
                                          0x3B, 'x'}) {
    line.incoming.push_back(static_cast<uint8_t>(b));
  }
  std::vector<int> keys;
  // Twelve bytes make six keys: the four NULs vanish, and ESC [ A becomes the single key 5. The
  // bytes 72 and 80 come out as plain 'H' and 'P'; the time adjustment checked below would show it
  // if they had counted as the sysop's arrows.
  for (int i = 0; i < 6; ++i) keys.push_back(door::GetKey(*door));
  EXPECT_THAT(keys, ElementsAre(kAltC, 'H', 'P', 5, ';', 'x'));
  EXPECT_EQ(ran, "");
  EXPECT_EQ(door->time.timeAdjust, 0);
}

TEST_F(SysopKeysTest, TheStatusRowShowsNameTitleAndTimeOnTheLastRow) {
  Remote();
  door->info.userFirstName = "JOHN";
  door->info.userLastName = "SMITH";
  door->info.doorTitle = "Moonflip! v3.0+";
  door->info.nodeNumber = 2;
  StartTime(30);
  pc.screen.SetTextAttr(0x1E);
  pc.screen.WindowGoto(5, 7);
  door::StatusTick(*door);

  std::string row = pc.screen.RowText(25);
  // String offsets count from 0 and screen columns from 1, so offset 27 is column 28 and offset 69
  // is column 70.
  EXPECT_EQ(row.substr(0, 11), "JOHN SMITH ");
  EXPECT_EQ(row.substr(27, 25), "Moonflip! v3.0+ - Node 2 ");  // from column 28
  EXPECT_EQ(Trimmed(row.substr(69)), "29:60");                 // from column 70
  for (int column = 1; column <= 80; ++column) {
    EXPECT_EQ(AttrAt(column, 25), 0x70) << column;  // black on light grey, the whole row
  }
  EXPECT_EQ(line.sent, "");
  // The window, colours and cursor are as they were.
  EXPECT_EQ(pc.screen.WindowBottom(), 24);
  // The attribute was set on the screen alone, so it differs from the console's own colour field;
  // the tick must preserve both, not rebuild one from the other.
  EXPECT_EQ(pc.screen.TextAttr(), 0x1E);
  EXPECT_EQ(door->console.localForeColor, 7);
  EXPECT_EQ(pc.screen.CursorColumn(), 5);
  EXPECT_EQ(pc.screen.CursorRow(), 7);
  EXPECT_TRUE(pc.screen.CursorVisible());

  // Later ticks keep only the time up to date.
  pc.screen.Set(1, 25, {'Z', 0x07});
  struct Later {
    int64_t atMs;
    const char* time;
  } later[] = {{1000, "29:59"}, {59'000, "29:1"}, {60'000, "28:60"}, {61'000, "28:59"}};
  // The seconds run from 60 down to 1 and have no leading zero. With 30 minutes given, the start
  // reads 29:60, 59 seconds later it is 29:1, and the full minute turns it into 28:60.
  for (const Later& l : later) {
    clock.nowMs = l.atMs;
    door::StatusTick(*door);
    EXPECT_EQ(Trimmed(pc.screen.RowText(25).substr(69)), l.time) << l.atMs;
  }
  // The Z planted in column 1 would have been overwritten by the name if a later tick had drawn
  // the whole row.
  EXPECT_EQ(pc.screen.At(1, 25).ch, 'Z');
}

TEST_F(SysopKeysTest, TheStatusRowShowsAControlCodeInANameAsAFullStop) {
  door->info.userFirstName = "EVE\x1b]0;X\x07";
  door->info.userLastName = "SMITH\x1b[5M\x7f\x8e";
  door::StatusTick(*door);
  // Each control code is replaced by exactly one full stop, so the columns do not shift: 9
  // characters, a space and 10 more fill 20 columns, which puts the 0x8E in column 21.
  EXPECT_EQ(pc.screen.RowText(25).substr(0, 20), "EVE.]0;X. SMITH.[5M.");
  EXPECT_EQ(pc.screen.At(21, 25).ch, 0x8E);  // a code page 437 letter stays
}

TEST_F(SysopKeysTest, TheStatusRowCentresTheStartTitleAndKeepsMonoColours) {
  door->info.localColor = false;
  door->info.userFirstName = "A";
  pc.screen.SetTextAttr(0x1E);
  door::StatusTick(*door);
  // The title starts at column 40 less half its length, rounded down: 23 characters give 40 - 11 =
  // 29, while the 24 of the earlier test give 40 - 12 = 28.
  EXPECT_EQ(pc.screen.RowText(25).substr(28, 23), "Your Door Name - Node 1");  // column 29
  // Without local colour the row takes the attribute in force, here 0x1E, instead of the 0x70 of
  // the colour case.
  EXPECT_EQ(AttrAt(1, 25), 0x1E);
  EXPECT_EQ(AttrAt(80, 25), 0x1E);
}

TEST_F(SysopKeysTest, TheStatusColoursAreAppliedAsEveryLocalColourIs) {
  struct Case {
    uint8_t fore, back, attr;
  } cases[] = {
      {14, 1, 0x1E},
      {15, 9, 0x1F},   // a background above 7 keeps its low three bits
      {10, 15, 0x7A},  // never the blink bit
  };
  // The attribute is the background's low three bits times 16 plus the foreground: 15 on 9 gives 9
  // & 7 = 1, so 0x1F, and 10 on 15 gives 0x7A.
  for (const Case& c : cases) {
    door->info.statusForeColor = c.fore;
    door->info.statusBackColor = c.back;
    // Without this flag a tick after the first refreshes only the time, and the new colours would
    // not reach the whole row.
    door->statusLine.statusRedraw = true;
    door::StatusTick(*door);
    EXPECT_EQ(AttrAt(1, 25), c.attr) << int(c.fore) << "/" << int(c.back);
    EXPECT_EQ(AttrAt(80, 25), c.attr) << int(c.fore) << "/" << int(c.back);
  }
}

TEST_F(SysopKeysTest, ALongTimeOrTitleStopsAtTheRowsEndWithoutScrolling) {
  door->info.userFirstName = "JOHN";
  door->info.doorTitle = std::string(60, 'T');
  door->time.timeAdjust = 30000;
  // Row 24 is the window's last, so a single scroll caused by writing at the end of row 25 would
  // move this text.
  pc.screen.WindowGoto(1, 24);
  door::LocalText(*door, "last line");
  door::StatusTick(*door);
  EXPECT_EQ(Row(24), "last line");
  std::string row = pc.screen.RowText(25);
  EXPECT_EQ(row.substr(0, 4), "JOHN");
  // 60 minutes plus the adjustment of 30000 shows as 30059:60. Its 8 characters take columns 70 to
  // 77 and three blanks fill up to 80.
  EXPECT_EQ(row.substr(69), "30059:60   ");  // cut at column 80
}

TEST_F(SysopKeysTest, TheHelpScreenListsTheKeysAndGivesTheScreenBack) {
  Remote();
  door->console.localForeColor = 15;
  door->console.localBackColor = 1;
  door::ApplyLocalColors(*door);
  door::LocalLine(*door, "before the help");
  keyboard.Extended(0x3B, 500);  // F1: an extended key is read whole
  keyboard.Type("z", 500);
  ASSERT_TRUE(door::HandleHotKey(*door, kAltH));

  EXPECT_EQ(line.sent, "\r\nSysop using system, please stand-by....\r\n");
  ASSERT_FALSE(display.frames.empty());
  // The last frame recorded is the help itself, because the old screen is put back after it;
  // pc.screen therefore already holds the restored text while this frame still has the help.
  const std::vector<std::string>& shown = display.frames.back();
  std::vector<std::string> rows;
  for (int r = 0; r < 11; ++r) rows.push_back(Trimmed(shown[r]));
  std::string rule(30, '\xC4');
  EXPECT_THAT(rows, ElementsAre("\xDA" + rule + "\xBF", "\xB3 Gatekeeper Hot-Key Help Info \xB3",
                                "\xC0" + rule + "\xD9", "", "UP-ARR: Time limit + 2",
                                "DN-ARR: Time limit - 2", "ALT-C:  Forced Chat",
                                "ALT-D:  Drop To Dos", "ALT-H:  Help", "ALT-I:  System Info", ""));
  EXPECT_EQ(Trimmed(shown[19]), "- Any key to continue -");
  // Colours of the box, a key, its text and the prompt (each on the blue background).
  const auto& bytes = display.frameBytes.back();
  auto attr = [&bytes](int column, int row) {
    // A cell is two bytes, character then attribute, with 80 cells to a row: column 9 of row 7 is
    // (6 * 80 + 8) * 2 + 1 = 977.
    return bytes[((row - 1) * 80 + column - 1) * 2 + 1];
  };
  EXPECT_EQ(attr(1, 1), 0x1E);
  EXPECT_EQ(attr(1, 7), 0x1B);
  EXPECT_EQ(attr(9, 7), 0x17);
  EXPECT_EQ(attr(1, 20), 0x1A);

  // Back as it was: the earlier text, the two lines, the cursor and the colours.
  EXPECT_EQ(Row(1), "before the help");
  EXPECT_EQ(Row(3), "Sysop using system, please stand-by....");
  // The notice begins and ends with a line break: the cursor goes from row 2 to row 3, where the
  // text stands, and then to row 4.
  EXPECT_EQ(pc.screen.CursorRow(), 4);
  EXPECT_EQ(pc.screen.CursorColumn(), 1);
  EXPECT_EQ(pc.screen.TextAttr(), 0x1F);
  EXPECT_EQ(AttrAt(1, 1), 0x1F);
  EXPECT_EQ(keyboard.keys.size(), 1u);  // only the z is left
}

TEST_F(SysopKeysTest, TheHelpScreenWaitsForTheSysopAloneAndThenTheCarrierCounts) {
  Remote();
  line.incoming.push_back('y');
  // The carrier is lost before the help opens, so the help's wait must run its full three seconds
  // without ending the program.
  line.carrier = false;
  keyboard.Type("z", 3000);
  ASSERT_TRUE(door::HandleHotKey(*door, kAltH));
  // The caller's unread character neither ends the wait nor wakes it again and again: it blocks
  // a second at a time until the sysop's key.
  EXPECT_EQ(clock.nowMs, 3000);
  EXPECT_EQ(pc.waits, 3);
  EXPECT_EQ(line.incoming.size(), 1u);
  // The lost carrier is noticed by the next wait for a key.
  EXPECT_EQ(fakes::HaltCodeOf([&] { door::GetKey(*door); }), 0);
  // The halt code of 0 also tells this ending from the 99 with which the fake machine gives up on
  // a test that runs out of keys.
  EXPECT_TRUE(ScreenHas("Carrier Dropped, returning to BBS."));
}

TEST_F(SysopKeysTest, ChatColoursEachSideAndEndsOnEsc) {
  Remote();
  for (char c : std::string("hi")) line.incoming.push_back(c);
  keyboard.Type("ok", 1000);
  keyboard.Type("\x1b", 2000);
  door::SysopChat(*door);
  // The caller's text is yellow and the sysop's blue, and a colour code goes out only when the
  // side changes, not per character. At the end the first ESC is the sysop's key echoed, and the
  // second begins the code that restores grey.
  EXPECT_EQ(line.sent,
            "\r\n\x1b[1;31mChat mode enabled. ESC exits.\r\n\x1b[1;34m"
            "\x1b[1;33mhi"
            "\x1b[1;34mok"
            "\x1b\x1b[0;37m");
}

TEST_F(SysopKeysTest, ChatMovesTheWordBeingTypedToANewLinePastColumn75) {
  const std::string a70(70, 'a');
  // Rubs out four characters, each by stepping back, writing a blank and stepping back again.
  const std::string back4 = "\b \b\b \b\b \b\b \b";
  struct Case {
    const char* name;
    std::string typed;
    std::string sent;
    std::string lastRow;
  } cases[] = {
      {"mid-word", a70 + " word", a70 + " word" + back4 + "\r\nword", "word"},
      {"no space since the line began", std::string(76, 'b'), std::string(75, 'b') + "\r\nb", "b"},
      {"after a BS", a70 + " wox\brd", a70 + " wox\b \brd" + back4 + "\r\nword", "word"},
      {"after a CR", a70 + " \r" + std::string(76, 'c'),
       a70 + " \r\n" + std::string(75, 'c') + "\r\nc", "c"},
  };
  const std::string header = "\r\n\x1b[1;31mChat mode enabled. ESC exits.\r\n\x1b[1;34m";
  for (const Case& c : cases) {
    // The new door has none of the settings made in SetUp, so mode, colour and time are set again.
    // Remote also has to follow, to bind the emptied line to the new door's link.
    MakeDoor({});
    line = fakes::FakeLine{};
    Remote();
    StartTime(60);
    door->info.statusLineOn = false;
    pc.screen.ClearWindow();
    keyboard.keys.clear();
    keyboard.Type(c.typed);
    // The clock is not set back between cases, so after the first one this key is ready at once;
    // only its place in the queue keeps it behind the text.
    keyboard.Type("\x1b", 1000);
    door::SysopChat(*door);
    EXPECT_EQ(line.sent, header + c.sent + "\x1b\x1b[0;37m") << c.name;
    // The local screen shows the same: the moved word starts the chat's last line.
    // The ESC that ended the chat is echoed too, as its glyph behind the word.
    EXPECT_EQ(pc.screen.CursorColumn(), static_cast<int>(c.lastRow.size()) + 2) << c.name;
    EXPECT_EQ(Trimmed(pc.screen.RowText(pc.screen.CursorRow())).substr(0, c.lastRow.size()),
              c.lastRow)
        << c.name;
    EXPECT_LE(Trimmed(pc.screen.RowText(pc.screen.CursorRow() - 1)).size(), 75u) << c.name;
  }
}

TEST_F(SysopKeysTest, AChatDuringAPromptLeavesThePromptWaiting) {
  // GetNumber reads this key while it waits, and the chat runs inside that wait. The chat takes
  // everything up to the ESC, so only "5" and Enter are left to answer the prompt.
  keyboard.Extended(kAltC);
  keyboard.Type("hi");
  keyboard.Type("\x1b", 500);
  keyboard.Type("5\r", 1000);
  EXPECT_EQ(door::GetNumber(*door), 5);
  EXPECT_TRUE(ScreenHas("Chat mode enabled. ESC exits."));
  EXPECT_TRUE(ScreenHas("hi"));
}

// The shell escape with an interpreter that leaves a mark in the scratch directory.
#ifdef _WIN32
// The sysop's shell on Windows: this test program started again, which leaves its mark where
// MF_SHELL_MARK says and ends.
MOONFLIP_CHILD_PART(MarkingShell) {
  std::ofstream(fakes::ChildArgument("MF_SHELL_MARK"), std::ios::app) << "ran\n";
  return 0;
}
#endif

// Replaces the command interpreter with a program that only writes the marker file, so a test
// learns from the file's existence whether a shell was started. Each test points COMSPEC or SHELL
// at it; SetUp only prepares it and saves both variables.
class ShellTest : public SysopKeysTest {
 protected:
  fakes::ScratchDir dir;
  // An absolute path, so the mark lands in the same place whichever directory the shell is started
  // in.
  std::string marker = (std::filesystem::current_path() / "SHELL.RAN").string();

  void SetUp() override {
    SysopKeysTest::SetUp();
#ifdef _WIN32
    scriptPath = fakes::SelfPath();
    // Started without this variable, the program would run its tests instead of the named part.
    fakes::SetVariable(fakes::kChildPartVariable, "MarkingShell");
    fakes::SetVariable("MF_SHELL_MARK", marker);
#else
    std::filesystem::path script = dir.Path("shell.sh");
    dir.Put("shell.sh", "#!/bin/sh\necho ran >> " + marker + "\n");
    // A script must be executable to be started directly, and the file has to exist before its
    // permissions can be changed.
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    scriptPath = script.string();
#endif
    // An unset variable is saved as no value, so that TearDown removes it again and does not leave
    // it empty.
    oldComspec = fakes::Variable("COMSPEC");
    oldShell = fakes::Variable("SHELL");
  }
  // The environment belongs to the whole process, so what is left set here would reach later tests
  // and the programs they start.
  void TearDown() override {
    Put("COMSPEC", oldComspec);
    Put("SHELL", oldShell);
#ifdef _WIN32
    fakes::SetVariable(fakes::kChildPartVariable, std::nullopt);
    fakes::SetVariable("MF_SHELL_MARK", std::nullopt);
#endif
    SysopKeysTest::TearDown();
  }
  static void Put(const char* name, const std::optional<std::string>& value) {
    fakes::SetVariable(name, value);
  }
  bool ShellRan() { return std::filesystem::exists(marker); }

  std::string scriptPath;
  std::optional<std::string> oldComspec, oldShell;
};

TEST_F(ShellTest, TheShellKeyRunsComspecWithTheLinkClosedAndGivesTheScreenBack) {
  Remote();
  door->link.SetSpeed(2400);
  // Differs from port 1, which Remote opened, so the log shows which port the reopening uses.
  door->info.comPort = 2;
  Put("COMSPEC", scriptPath);
  door::LocalLine(*door, "the door's screen");
  ASSERT_TRUE(door::HandleHotKey(*door, kAltD));
  EXPECT_TRUE(ShellRan());
  EXPECT_EQ(line.sent, "\r\nSysop dropping to Dos, please stand-by....\r\n");
  // Opened again on the drop file's port, the speed left as start-up set it.
  EXPECT_THAT(line.Controls(), ElementsAre("open 1", "speed 2400", "close", "open 2"));
  EXPECT_THAT(display.LogWithoutRenders(), ElementsAre("suspend", "resume"));
  EXPECT_EQ(Row(1), "the door's screen");
  EXPECT_EQ(Row(3), "Sysop dropping to Dos, please stand-by....");
  EXPECT_EQ(pc.screen.CursorRow(), 4);
}

// The shell key opens the shell from a keyboard the door can vouch for; in a visit that a drop
// file calls local it does nothing (nothing to either side) unless LOCALSHELL allows it, and the
// log tells of the refusal once.
TEST_F(ShellTest, TheShellOpensOnlyForAKeyboardTheDoorCanVouchFor) {
  struct Case {
    const char* what;
    bool sysopKeyboard, localShell;
    bool runs;
  };
  const Case cases[] = {
      {"a drop file's local visit", false, false, false},
      {"the door's own logon, or the sysop beside a caller", true, false, true},
      {"a drop file's local visit with LOCALSHELL", false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(marker);
    door->info.localMode = true;
    door->info.sysopKeyboard = c.sysopKeyboard;
    door->info.localShell = c.localShell;
    std::filesystem::remove(dir.Path("DOOR.LOG"));
    door->info.logFile = dir.Path("DOOR.LOG").string();
    door->shellRefused = false;
    Put("COMSPEC", scriptPath);
    ASSERT_TRUE(door::HandleHotKey(*door, kAltD));  // the key is taken either way
    ASSERT_TRUE(door::HandleHotKey(*door, kAltD));
    EXPECT_EQ(ShellRan(), c.runs);
    const std::string log = fakes::ScratchDir::Slurp(dir.Path("DOOR.LOG").string());
    if (c.runs) {
      EXPECT_EQ(log, "");
    } else {
      EXPECT_EQ(line.sent, "");
      EXPECT_EQ(Row(2), "");  // no "Sysop dropping to Dos" on the screen
      // One line, whichever number of presses.
      EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
      EXPECT_NE(log.find("ALT-D refused"), std::string::npos) << log;
    }
  }
}

TEST_F(ShellTest, InLocalModeTheShellLeavesTheLinkAlone) {
  fakes::ConnectFakeLine(door->link, line);
  door->info.localMode = true;
  // Were the link reopened, "open 3" would show in the log; only the opening made by the test
  // itself may appear.
  door->info.comPort = 3;
  Put("COMSPEC", scriptPath);
  door::DosShell(*door);
  EXPECT_TRUE(ShellRan());
  EXPECT_THAT(line.Controls(), ElementsAre("open 1"));
}

TEST_F(ShellTest, WithoutComspecTheUsersShellStandsIn) {
  Put("COMSPEC", std::nullopt);
  Put("SHELL", scriptPath);
  door::DosShell(*door);
  EXPECT_TRUE(ShellRan());
}

TEST_F(ShellTest, AnInterpreterThatCannotStartIsSilent) {
  Remote();
  Put("COMSPEC", dir.Path("NOSUCH.EXE").string());
  door::LocalLine(*door, "still here");
  door::DosShell(*door);
  EXPECT_FALSE(ShellRan());
  // The link is closed before the interpreter is tried, so a failed start must open it again too.
  EXPECT_THAT(line.Controls(), ElementsAre("open 1", "close", "open 1"));
  // DosShell itself announces nothing; the notice to the caller comes with the hot key, which this
  // test bypasses.
  EXPECT_EQ(line.sent, "");
  EXPECT_EQ(Row(1), "still here");
}

}  // namespace
