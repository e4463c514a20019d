#include "config/mfconfig.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "fakes/fake_pc.h"
#include "fakes/scratch_dir.h"
#include "platform/dos/files.h"
#include "platform/dos/lockedfiles.h"

namespace {

using testing::HasSubstr;

class MfconfigTest : public testing::Test, public fakes::ScratchDir {
 protected:
  // Types the keys and runs the program to its end.
  void Run(std::string_view keys) {
    f_.keyboard.Type(keys);
    mfconfig::Run(f_.pc);
  }
  // Types the keys and runs the program until the keys run out (it halts waiting for more).
  void RunUntilTheKeysEnd(std::string_view keys) {
    f_.keyboard.giveUpAfterMs = 5000;
    f_.keyboard.Type(keys);
    EXPECT_THROW(mfconfig::Run(f_.pc), platform::HaltRequest);
  }
  // The prompt alone on its row after indent blanks, and the cursor just after it: the refused
  // answer wiped and asked for again in place.
  void ExpectAskedAgainInPlace(int row, int indent, std::string_view prompt) {
    const platform::TextScreen& s = f_.pc.screen;
    EXPECT_EQ(s.RowText(row), std::string(indent, ' ') + std::string(prompt) +
                                  std::string(80 - indent - prompt.size(), ' '));
    EXPECT_EQ(s.CursorColumn(), indent + 1 + static_cast<int>(prompt.size()));
    EXPECT_EQ(s.CursorRow(), row);
  }
  std::string Screen() {
    std::string all;
    for (int row = 1; row <= 25; ++row) all += f_.pc.screen.RowText(row) + "\n";
    return all;
  }
  fakes::FakePc f_;
};

constexpr std::string_view kExampleSession = "CAnn\rLee\rNight Owl\r2\rY\r1\r1000\r3\r5\r50\r500\r";

TEST_F(MfconfigTest, ExampleSessionWritesBothFiles) {
  Run(std::string(kExampleSession) + "X");
  EXPECT_EQ(Slurp("MOONFLIP.CTL"),
            "SYSOPFIRST Ann\r\nSYSOPLAST Lee\r\nBBSNAME Night Owl\r\nBBSTYPE QUICK\r\n"
            "COMPORT 2\r\nMONO\r\nSTATUS ON\r\nSTATFORE 15\r\nSTATBACK 1\r\nCOLOR1\r\n");
  EXPECT_EQ(Slurp("MOONFLIP.CFG"), "500\r\n3\r\n5\r\n50\r\n1000\r\n");
  EXPECT_THAT(Screen(), HasSubstr("\xFE Configuration Saved."));
  EXPECT_THAT(Screen(), HasSubstr("\xFE Moonflip Configuration Completed."));
}

TEST_F(MfconfigTest, AnswersOutsideTheirRangeAreAskedAgain) {
  // COM port 7, 0, "COM2", an empty answer and "12" refused, then " 2 "; BBS type 12 and -1
  // refused, then 0; monochrome "maybe" and an empty answer refused, then "yes"; a game value
  // that is no number, then one too large, then -7.
  Run("CAnn\rLee\rNight Owl\r7\r0\rCOM2\r\r12\r 2 \rmaybe\r\ryes\r12\r-1\r0\rabc\r40000\r-7\r3\r5\r"
      "50\r500\rX");
  std::string ctl = Slurp("MOONFLIP.CTL");
  EXPECT_THAT(ctl, HasSubstr("\r\nCOMPORT 2\r\n"));
  EXPECT_THAT(ctl, HasSubstr("\r\nBBSTYPE SPITFIRE\r\n"));
  EXPECT_THAT(ctl, HasSubstr("\r\nMONO\r\n"));
  EXPECT_EQ(Slurp("MOONFLIP.CFG"), "500\r\n3\r\n5\r\n50\r\n-7\r\n");
}

TEST_F(MfconfigTest, ARefusedNumberIsWipedWithTheEmptyLinesPassedOver) {
  // Two empty lines are passed over, so the refused word is echoed two rows below the prompt;
  // asking again wipes it all and puts the cursor back after the prompt.
  RunUntilTheKeysEnd("CAnn\rLee\rNight Owl\r2\rY\r1\r\r\rabc\r");
  ExpectAskedAgainInPlace(7, 14, "Starting Points for new players?: ");
  for (int row = 8; row <= 10; ++row) {
    EXPECT_EQ(f_.pc.screen.RowText(row), std::string(80, ' ')) << row;
  }
}

TEST_F(MfconfigTest, ARefusedComPortIsWipedAndAskedAgainInPlace) {
  RunUntilTheKeysEnd("CAnn\rLee\rNight Owl\r7\r");
  ExpectAskedAgainInPlace(13, 19, "Enter ComPort (1-4)      : ");
  EXPECT_EQ(f_.pc.screen.RowText(14), std::string(80, ' '));
}

TEST_F(MfconfigTest, MonochromeNoWritesACommentAndLongNamesAreCut) {
  std::string first(75, 'a');
  Run("C" + first + "\rLee\rNight Owl\r2\rn\r9\r1\r1\r1\r1\r1\rX");
  std::string ctl = Slurp("MOONFLIP.CTL");
  EXPECT_EQ(ctl.substr(0, ctl.find("\r\n")), "SYSOPFIRST " + std::string(69, 'a'));
  EXPECT_THAT(ctl, HasSubstr("\r\nBBSTYPE DOORSYS\r\nCOMPORT 2\r\n;MONO\r\n"));
}

TEST(KeptControlLines, KeepsEveryLineThatIsNotOneOfItsOwnByteForByte) {
  const std::string longComment = ";MONO" + std::string(260, ' ') + "old\r\n";
  struct Case {
    std::string old;
    std::string kept;
  } cases[] = {
      // Keywords compared as the door does: in any case, the first word only, after spaces.
      {"SYSOPFIRST Bob\r\nMAXTIME 30\r\nsysoplast x\r\n  BbsName Old\r\nFORCECOM 2\r\n"
       "bbstype pcb14\r\nCOMPORT 4\r\nMONO\r\nStatus off\r\nSTATFORE 3\r\nSTATBACK 4\r\n"
       "COLOR1\r\nINTERNAL\r\n",
       "MAXTIME 30\r\nFORCECOM 2\r\nINTERNAL\r\n"},
      // The comment form of the monochrome line is its own too; other comments and empty lines
      // stay, as do words the door does not take for one of its keywords.
      {";MONO\r\n; mine\r\n\r\n ;MONO\r\nMONOCHROME\r\nSTATUS\tON\r\nMAXTIME 30",
       "; mine\r\n\r\n ;MONO\r\n"
       "MONOCHROME\r\nSTATUS\tON\r\nMAXTIME 30"},
      // Lines end in CR LF, LF or CR, and each kept line keeps its own end. A Ctrl-Z ends the
      // text: what follows it is no line and stays whole, a keyword of its own included.
      {"QUIET\nCOMPORT 1\rCOLOR\r\x1aSYSOPFIRST X\r\n", "QUIET\nCOLOR\r\x1aSYSOPFIRST X\r\n"},
      // The monochrome comment is its own only when it is all the line, beyond the 255
      // characters that the door reads of a line too.
      {longComment + ";MONO   \r\n", longComment},
      // A door server's lines are the sysop's: kept as written, among the program's own.
      {"BBSTAG abc port:5001 from:2001:DB8::/32\r\nSYSOPFIRST Bob\r\nuntagged from:192.0.2.0/24\r\n"
       "VISITTIME 45\r\nONEBBS\r\nCOMPORT 1\r\n",
       "BBSTAG abc port:5001 from:2001:DB8::/32\r\nuntagged from:192.0.2.0/24\r\n"
       "VISITTIME 45\r\nONEBBS\r\n"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(mfconfig::KeptControlLines(c.old), c.kept) << c.old;
}

TEST_F(MfconfigTest, ASaveKeepsTheLinesAddedByHandAfterItsOwn) {
  Put("MOONFLIP.CTL",
      "SYSOPFIRST Bob\r\nMAXTIME 30\r\nBBSTYPE PCB14\r\nFORCECOM 2\r\n; node 2\r\nINTERNAL\r\n");
  Run(std::string(kExampleSession) + "X");
  EXPECT_EQ(Slurp("MOONFLIP.CTL"),
            "SYSOPFIRST Ann\r\nSYSOPLAST Lee\r\nBBSNAME Night Owl\r\nBBSTYPE QUICK\r\n"
            "COMPORT 2\r\nMONO\r\nSTATUS ON\r\nSTATFORE 15\r\nSTATBACK 1\r\nCOLOR1\r\n"
            "MAXTIME 30\r\nFORCECOM 2\r\n; node 2\r\nINTERNAL\r\n");
  // A second save writes the same file: nothing piles up.
  std::string first = Slurp("MOONFLIP.CTL");
  Run(std::string(kExampleSession) + "X");
  EXPECT_EQ(Slurp("MOONFLIP.CTL"), first);
}

TEST_F(MfconfigTest, ASaveKeepsEveryLineOfALongControlFile) {
  // Some 70 KB of notes, then the sysop's own settings past the first 64 KiB.
  std::string notes;
  while (notes.size() < 70 * 1024) notes += "; node " + std::to_string(notes.size()) + "\r\n";
  const std::string own = "LOGFILE logs/door.log\r\nINACTIVITY 5\r\nCOUNTDROPS\r\nFORCECOM 2\r\n";
  Put("MOONFLIP.CTL", "SYSOPFIRST Bob\r\n" + notes + own);
  Run(std::string(kExampleSession) + "X");
  EXPECT_EQ(Slurp("MOONFLIP.CTL"),
            "SYSOPFIRST Ann\r\nSYSOPLAST Lee\r\nBBSNAME Night Owl\r\nBBSTYPE QUICK\r\n"
            "COMPORT 2\r\nMONO\r\nSTATUS ON\r\nSTATFORE 15\r\nSTATBACK 1\r\nCOLOR1\r\n" +
                notes + own);
}

TEST_F(MfconfigTest, AControlFileTooLongToKeepWholeIsNeverReplaced) {
  const std::string huge = "MAXTIME 30\r\n" + std::string(platform::kMaxControlFile, 'x');
  Put("MOONFLIP.CTL", huge);
  Put("MOONFLIP.CFG", "old");
  f_.keyboard.Type(std::string(kExampleSession) + "X");
  try {
    mfconfig::Run(f_.pc);
    ADD_FAILURE() << "the save went on";
  } catch (const platform::HaltRequest& halt) {
    EXPECT_EQ(halt.exitCode, 100);
    EXPECT_EQ(halt.note, "MOONFLIP.CTL: over 1 MB, more than a save keeps; nothing was saved");
  }
  EXPECT_EQ(Slurp("MOONFLIP.CTL"), huge);
  EXPECT_EQ(Slurp("MOONFLIP.CFG"), "old");
  EXPECT_THAT(Screen(), testing::Not(HasSubstr("Configuration Saved.")));
}

TEST_F(MfconfigTest, ExitOrQuitWithoutConfiguringWritesNothing) {
  Put("MOONFLIP.CFG", "old");
  Run("X");
  EXPECT_EQ(Slurp("MOONFLIP.CFG"), "old");
  EXPECT_FALSE(Exists("MOONFLIP.CTL"));
  EXPECT_THAT(Screen(), HasSubstr("\xFE Moonflip Configuration Completed."));
  EXPECT_THAT(Screen(), testing::Not(HasSubstr("Configuration Saved.")));
}

TEST_F(MfconfigTest, QuitAfterConfiguringWritesNothing) {
  Run(std::string(kExampleSession) + "q");
  EXPECT_FALSE(Exists("MOONFLIP.CTL"));
  EXPECT_FALSE(Exists("MOONFLIP.CFG"));
}

TEST_F(MfconfigTest, ResetDeletesTheFourDataFilesOnlyOnYes) {
  const char* files[] = {"MOONFLIP.DAT", "CHAMPION.DAT", "MOONFLIP.TIM", "MOONFLIP.USR"};
  {
    // As the doors' commits left them, with the lock's record.
    platform::LockedFiles lock("MOONFLIP.LCK");
    for (const char* name : files)
      ASSERT_EQ(platform::CodeOf(lock.Write(name, "x")), platform::kOk);
    ASSERT_EQ(platform::CodeOf(lock.Commit()), platform::kOk);
  }
  Put("MOONFLIP.CFG", "keep");
  Run("RnR\rQ");
  for (const char* name : files) EXPECT_TRUE(Exists(name)) << name;
  Run("RyQ");
  for (const char* name : files) EXPECT_FALSE(Exists(name)) << name;
  // The record says they are gone, so a door's next commit does not wait for them.
  std::optional<platform::CommitRecord> record = platform::DecodeRecord(Slurp("MOONFLIP.LCK"));
  ASSERT_TRUE(record);
  for (const char* name : files) {
    EXPECT_EQ(record->files[name], std::vector{platform::FileState{platform::FileState::kAbsent}})
        << name;
  }
  EXPECT_EQ(Slurp("MOONFLIP.CFG"), "keep");
  Run("RYQ");  // nothing left to delete: no message, no error
}

TEST_F(MfconfigTest, AReadOnlyFileStopsTheResetWithARunTimeError) {
  for (const char* name : {"MOONFLIP.DAT", "CHAMPION.DAT", "MOONFLIP.TIM", "MOONFLIP.USR"})
    Put(name, "x");
  std::filesystem::permissions("MOONFLIP.TIM", std::filesystem::perms::owner_read |
                                                   std::filesystem::perms::group_read |
                                                   std::filesystem::perms::others_read);
  EXPECT_EQ(fakes::HaltCodeOf([&] { Run("RY"); }), 5);
  // The reset is one commit: a file it cannot delete stops it before anything is deleted.
  for (const char* name : {"MOONFLIP.DAT", "CHAMPION.DAT", "MOONFLIP.TIM", "MOONFLIP.USR"})
    EXPECT_TRUE(Exists(name)) << name;
}

TEST_F(MfconfigTest, MenuIsDrawnAtItsCellsAndWaitsWithTheCursorAt78_17) {
  f_.keyboard.giveUpAfterMs = 5000;  // no key ever comes: the wait ends the test run
  EXPECT_THROW(mfconfig::Run(f_.pc), platform::HaltRequest);
  const platform::TextScreen& s = f_.pc.screen;
  EXPECT_EQ(s.At(1, 1), (platform::Cell{0xDA, 0x09}));
  EXPECT_EQ(s.At(80, 18), (platform::Cell{0xD9, 0x09}));
  EXPECT_EQ(s.At(1, 10), (platform::Cell{0xB3, 0x09}));
  EXPECT_EQ(s.RowText(3).substr(2, 38), "Moonflip Configuration/Utility Program");
  EXPECT_EQ(s.At(3, 3).attr, 0x0F);
  struct Entry {
    int row;
    char key;
    std::string_view text;
  };
  for (Entry e : {Entry{6, 'C', "Configure Moonflip to your system and your preferences.  Creates"},
                  Entry{12, 'R', "Reset Moonflip (including Champion File)."},
                  Entry{14, 'Q', "Quit without saving Configuration Files."},
                  Entry{16, 'X', "Exit and Save the Configuration Files"}}) {
    EXPECT_EQ(s.At(3, e.row), (platform::Cell{'[', 0x09})) << e.row;
    EXPECT_EQ(s.At(4, e.row), (platform::Cell{static_cast<uint8_t>(e.key), 0x0F})) << e.row;
    EXPECT_EQ(s.At(5, e.row), (platform::Cell{']', 0x09})) << e.row;
    EXPECT_EQ(s.RowText(e.row).substr(6, e.text.size()), e.text) << e.row;
    EXPECT_EQ(s.At(7, e.row).attr, 0x03) << e.row;
  }
  EXPECT_EQ(s.RowText(7).substr(6, 36), "MOONFLIP.CTL and MOONFLIP.CFG files.");
  EXPECT_EQ(s.At(7, 7).attr, 0x0F);
  EXPECT_EQ(s.At(20, 7).attr, 0x03);
  EXPECT_EQ(s.CursorColumn(), 78);
  EXPECT_EQ(s.CursorRow(), 17);
  EXPECT_EQ(s.CursorStart(), 14);
  EXPECT_EQ(s.CursorEnd(), 0);
}

TEST_F(MfconfigTest, ConfigureScreenTitleAndPromptsSitAtTheirPlaces) {
  f_.keyboard.giveUpAfterMs = 5000;
  f_.keyboard.Type("CAnn\r");
  EXPECT_THROW(mfconfig::Run(f_.pc), platform::HaltRequest);
  const platform::TextScreen& s = f_.pc.screen;
  EXPECT_EQ(s.At(1, 5), (platform::Cell{0xC0, 0x09}));
  for (int row = 2; row <= 4; ++row) {
    std::string title = s.RowText(row).substr(2, 35);
    EXPECT_NE(title.find_first_not_of(' '), std::string::npos) << row;
    EXPECT_EQ(s.RowText(row)[37], ' ') << row;  // 35 columns of title, then a gap
  }
  EXPECT_EQ(s.RowText(2).substr(39, 37), "Please  fill  out  all the  necessary");
  EXPECT_EQ(s.RowText(7).substr(19), "Enter Sysop's First Name : Ann" + std::string(31, ' '));
  EXPECT_EQ(s.At(47, 7).attr, 0x03);  // the answer in cyan
  EXPECT_EQ(s.RowText(9).substr(19, 27), "Enter Sysop's Last Name  : ");
}

}  // namespace
