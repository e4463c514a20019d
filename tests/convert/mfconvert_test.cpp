#include "convert/mfconvert.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>

#include "fakes/fake_pc.h"
#include "fakes/scratch_dir.h"
#include "platform/dos/lockedfiles.h"

namespace {

using testing::ElementsAre;
using testing::HasSubstr;

class MfconvertTest : public testing::Test, public fakes::ScratchDir {
 protected:
  std::string Screen() {
    std::string all;
    for (int row = 1; row <= 25; ++row) all += f_.pc.screen.RowText(row) + "\n";
    return all;
  }
  fakes::FakePc f_;
};

TEST_F(MfconvertTest, ConvertsTheOldLayoutAndRemovesThePlayerFile) {
  Put("MOONFLIP.CFG", "Moonflip v2.3 settings\r\n10\r\n20\r\n30\r\n500\r\n3\r\n5\r\n50\r\n");
  {
    platform::LockedFiles lock("MOONFLIP.LCK");  // as the doors' commits left it
    ASSERT_EQ(platform::CodeOf(lock.Write("MOONFLIP.USR", "old players")), platform::kOk);
    ASSERT_EQ(platform::CodeOf(lock.Commit()), platform::kOk);
  }
  f_.keyboard.Type("1000\r");
  mfconvert::Run(f_.pc);
  EXPECT_EQ(Slurp("MOONFLIP.CFG"), "500\r\n3\r\n5\r\n50\r\n1000\r\n");
  EXPECT_FALSE(Exists("MOONFLIP.USR"));
  // The lock's record says the table is gone: a door's next commit does not wait for it.
  std::optional<platform::CommitRecord> record = platform::DecodeRecord(Slurp("MOONFLIP.LCK"));
  ASSERT_TRUE(record);
  EXPECT_EQ(record->files["MOONFLIP.USR"],
            std::vector{platform::FileState{platform::FileState::kAbsent}});
  EXPECT_THAT(Screen(), HasSubstr("Enter value for Player's Starting Points: 1000"));
  EXPECT_THAT(Screen(), HasSubstr("\xFE Converting v2.3 configuration to v3.0. . ."));
  EXPECT_THAT(Screen(), HasSubstr("Conversion completed!"));
}

TEST(ConvertSettings, MissingNumbersReadAsZeroAndBadOnesFail) {
  struct Case {
    std::string old;
    std::optional<std::string> expected;
  };
  for (const Case& c : std::vector<Case>{
           // Only five lines: the values of lines 6 to 8 are 0.
           {"text\r\n1\r\n2\r\n3\r\n400\r\n", "400\r\n0\r\n0\r\n0\r\n77\r\n"},
           // Run again on a v3.0 file: its lines 2 to 5 are taken as the old layout's 2 to 5.
           {"500\r\n3\r\n5\r\n50\r\n1000\r\n", "1000\r\n0\r\n0\r\n0\r\n77\r\n"},
           // Blanks, empty lines and words after a number are passed over; LF ends lines too.
           {"t\n\n 1 x\n2\n3\n  -4  y\n5\n6\n7\n", "-4\r\n5\r\n6\r\n7\r\n77\r\n"},
           {"t\r\n1\r\nx2\r\n", std::nullopt},
           {"t\r\n1\r\n2\r\n3\r\n99999\r\n", std::nullopt},
       }) {
    EXPECT_EQ(mfconvert::ConvertSettings(c.old, 77), c.expected) << c.old;
  }
}

TEST(ConvertSettings, ThePresentLayoutIsFiveNumberLines) {
  struct Case {
    std::string file;
    bool present;
  } cases[] = {
      {"500\r\n3\r\n5\r\n50\r\n1000\r\n", true},
      // Blanks around the numbers, signs, empty lines and what follows a Ctrl-Z do not count.
      {"\r\n 500 \r\n+3\r\n\t5\r\n\r\n50\r\n-1000\r\n\r\n\x1a" "7\r\n", true},
      {"500\n3\n5\n50\n1000", true},
      // Lines, blanks and numbers as the door reads them: CR alone ends a line, every control
      // character is a blank, a number may stand far into a long line, and one beyond 32 bits
      // is none.
      {"500\r3\r5\r50\r1000\r", true},
      {"500\r3\r\n5\n50\r1000", true},
      {"\f500\v\r\n3\r\n5\r\n50\r\n1000\r\n", true},
      {std::string(300, ' ') + "500\r\n3\r\n5\r\n50\r\n1000\r\n", true},
      {"500\r\n3\r\n5\r\n50\r\n99999999999\r\n", false},
      {"Moonflip v2.3 settings\r\n10\r\n20\r\n30\r\n500\r\n3\r\n5\r\n50\r\n", false},
      {"text\r\n1\r\n2\r\n3\r\n400\r\n", false},  // an old file of five lines
      {"1\r\n10\r\n20\r\n30\r\n500\r\n3\r\n5\r\n50\r\n", false},
      {"500\r\n3\r\n5\r\n50\r\n", false},
      {"500\r\n3\r\n5\r\n50\r\n1000\r\n7\r\n", false},
      {"500 bonus\r\n3\r\n5\r\n50\r\n1000\r\n", false},
      {"500\r\n3\r\n-\r\n50\r\n1000\r\n", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(mfconvert::InPresentLayout(c.file), c.present) << c.file;
}

TEST_F(MfconvertTest, ASettingsFileAlreadyConvertedIsRefusedAndNothingIsAskedOrChanged) {
  const std::string settings = "500\r\n3\r\n5\r\n50\r\n1000\r\n";
  Put("MOONFLIP.CFG", settings);
  Put("MOONFLIP.USR", "players");
  f_.keyboard.Type("77\r");
  EXPECT_EQ(fakes::HaltCodeOf([&] { mfconvert::Run(f_.pc); }), std::nullopt);
  EXPECT_EQ(Slurp("MOONFLIP.CFG"), settings);
  EXPECT_EQ(Slurp("MOONFLIP.USR"), "players");
  EXPECT_TRUE(f_.keyboard.KeyReady());  // the typed answer was never read
  const std::string refusal = "\xFE MOONFLIP.CFG is already in the v3.0 layout.  Nothing converted.";
  EXPECT_EQ(f_.pc.screen.RowText(1), refusal + std::string(80 - refusal.size(), ' '));
  EXPECT_THAT(Screen(), testing::Not(HasSubstr("Starting Points")));
}

TEST_F(MfconvertTest, WithoutTheSettingsFileNothingChanges) {
  Put("MOONFLIP.USR", "old players");
  f_.keyboard.Type("1000\r");
  mfconvert::Run(f_.pc);
  EXPECT_FALSE(Exists("MOONFLIP.CFG"));
  EXPECT_EQ(Slurp("MOONFLIP.USR"), "old players");
  EXPECT_THAT(f_.speaker.tones, ElementsAre(800, 600, 0));
  EXPECT_THAT(Screen(), HasSubstr("\xFE MOONFLIP.CFG  missing!  Conversion aborted!"));
}

TEST_F(MfconvertTest, ABadNumberIsARunTimeErrorThatLeavesTheOldFile) {
  Put("MOONFLIP.CFG", "text\r\n1\r\nx\r\n");
  Put("MOONFLIP.USR", "players");
  f_.keyboard.Type("1000\r");
  EXPECT_EQ(fakes::HaltCodeOf([&] { mfconvert::Run(f_.pc); }), 106);
  EXPECT_EQ(Slurp("MOONFLIP.CFG"), "text\r\n1\r\nx\r\n");
  EXPECT_EQ(Slurp("MOONFLIP.USR"), "players");
}

// A file that the conversion cannot change stops it before anything is changed, with the
// run-time error that the change would have met; once the fault is mended, a run converts.
TEST_F(MfconvertTest, AFileThatCannotBeChangedStopsTheRunBeforeAnyChange) {
  namespace fs = std::filesystem;
  const std::string old = "t\r\n1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n";
  struct Case {
    const char* what;
    std::function<void()> fault, mend;
    const char* note;
  } cases[] = {
      {"the player file a directory", [] { fs::create_directories("MOONFLIP.USR/old"); },
       [] { fs::remove_all("MOONFLIP.USR"); }, "MOONFLIP.USR: Is a directory"},
      {"the player file read-only",
       [] {
         Put("MOONFLIP.USR", "players");
         fs::permissions("MOONFLIP.USR", fs::perms::owner_read);
       },
       [] { fs::permissions("MOONFLIP.USR", fs::perms::owner_write, fs::perm_options::add); },
       "MOONFLIP.USR: read-only file"},
      {"the settings read-only", [] { fs::permissions("MOONFLIP.CFG", fs::perms::owner_read); },
       [] { fs::permissions("MOONFLIP.CFG", fs::perms::owner_write, fs::perm_options::add); },
       "MOONFLIP.CFG: read-only file"},
  };
  // The entries of the directory but the lock file, which the run takes for its changes.
  auto DataFiles = [] {
    std::set<std::string> names = Entries();
    names.erase("MOONFLIP.LCK");
    return names;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Put("MOONFLIP.CFG", old);
    c.fault();
    const std::set<std::string> before = DataFiles();
    fakes::FakePc first;
    first.keyboard.Type("9\r");
    try {
      mfconvert::Run(first.pc);
      ADD_FAILURE() << "the run went on";
    } catch (const platform::HaltRequest& halt) {
      EXPECT_EQ(halt.exitCode, 5);
      EXPECT_EQ(halt.note, c.note);
    }
    EXPECT_EQ(Slurp("MOONFLIP.CFG"), old);
    EXPECT_EQ(DataFiles(), before);

    c.mend();
    fakes::FakePc second;
    second.keyboard.Type("9\r");
    mfconvert::Run(second.pc);
    EXPECT_EQ(Slurp("MOONFLIP.CFG"), "4\r\n5\r\n6\r\n7\r\n9\r\n");
    EXPECT_FALSE(Exists("MOONFLIP.USR"));
  }
}

TEST_F(MfconvertTest, StartingPointsThatAreNoNumberAreAskedAgain) {
  Put("MOONFLIP.CFG", "t\r\n1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n");
  f_.keyboard.Type("lots\r70000\r\r  250 points\r");
  mfconvert::Run(f_.pc);
  EXPECT_EQ(Slurp("MOONFLIP.CFG"), "4\r\n5\r\n6\r\n7\r\n250\r\n");
  // The refused answers are wiped; the empty line is passed over, so the number is read from
  // the next row, as a DOS program's numeric input did.
  EXPECT_EQ(f_.pc.screen.RowText(1),
            "Enter value for Player's Starting Points:" + std::string(39, ' '));
  EXPECT_EQ(f_.pc.screen.RowText(2).substr(0, 12), "  250 points");
}

}  // namespace
