#include "platform/dos/lockedfiles.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "fakes/flat_results.h"
#include "fakes/scratch_dir.h"
#include "platform/program.h"

namespace {

using platform::FileState;

constexpr std::chrono::milliseconds kShortSettle{60};

FileState Present(const std::string& bytes) {
  return FileState{FileState::kPresent, bytes.size(), platform::ContentHash(bytes)};
}

class LockedFiles : public testing::Test, public fakes::ScratchDir {
 protected:
  // The lock file holding this record, as a holder that died mid-commit may leave it.
  static void PutRecord(const platform::CommitRecord& record) {
    Put("MOONFLIP.LCK", platform::EncodeRecord(record));
  }
  // Puts bytes in place of a file the way a writer does: a new file renamed over the old.
  static void Replace(const std::string& name, const std::string& bytes) {
    Put(name + ".new", bytes);
    std::filesystem::rename(name + ".new", name);
  }
};

TEST_F(LockedFiles, RecordReadsBackAndAnIncompleteOneIsNone) {
  platform::CommitRecord record;
  record.generation = 7;
  record.files["MOONFLIP.USR"] = {Present("players")};
  record.files["MOONFLIP.DAT"] = {Present("old"), Present("new")};
  record.files["MOONFLIP.TIM"] = {FileState{FileState::kAbsent}};
  record.files["CHAMPION.DAT"] = {FileState{FileState::kAny}, Present("x")};
  record.replaced["MOONFLIP.USR"] = Present("fewer players");
  record.pending["MOONFLIP.USR"] = ".MOONFLIP.USR.host.12.0.tmp";
  record.pending["MOONFLIP.TIM"] = "";
  const std::string text = platform::EncodeRecord(record);
  std::optional<platform::CommitRecord> back = platform::DecodeRecord(text);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->generation, 7u);
  EXPECT_EQ(back->files, record.files);
  EXPECT_EQ(back->replaced, record.replaced);
  EXPECT_EQ(back->pending, record.pending);

  // An empty lock file is what older releases and a fresh directory have.
  for (std::string bad : {std::string(), std::string("garbage\n"), text.substr(0, text.size() - 4),
                          text.substr(0, text.size() - 1),
                          text.substr(0, text.find("FILE")) + "FILE MOONFLIP.USR 12:zz\nEND\n",
                          std::string("MOONFLIP COMMIT RECORD\nEND\n")}) {
    EXPECT_FALSE(platform::DecodeRecord(bad)) << bad;
  }
}

// What one holder writes and deletes, the next holder finds recorded and reads back; a lock file
// with no record (an older release's, empty) checks nothing and gets one at the first commit.
TEST_F(LockedFiles, ACommitLeavesARecordTheNextHolderMatches) {
  Put("MOONFLIP.LCK", "");
  Put("MOONFLIP.TIM", "12\r\n");
  {
    platform::LockedFiles lock("moonflip.lck");
    ASSERT_EQ(fakes::Flat(lock.Read("MOONFLIP.TIM")).bytes, "12\r\n");
    ASSERT_EQ(platform::CodeOf(lock.Write("moonflip.usr", "players\r\n")), platform::kOk);
    ASSERT_EQ(platform::CodeOf(lock.Delete("MOONFLIP.TIM")), platform::kOk);
    ASSERT_EQ(platform::CodeOf(lock.Delete("CHAMPION.DAT")), platform::kFileNotFound);
    ASSERT_EQ(platform::CodeOf(lock.Commit()), platform::kOk);
  }
  std::optional<platform::CommitRecord> record = platform::DecodeRecord(Slurp("MOONFLIP.LCK"));
  ASSERT_TRUE(record);
  EXPECT_EQ(record->generation, 1u);  // one commit
  EXPECT_EQ(record->files["MOONFLIP.USR"], std::vector{Present("players\r\n")});
  EXPECT_EQ(record->files["MOONFLIP.TIM"], std::vector{FileState{FileState::kAbsent}});
  EXPECT_EQ(record->files["CHAMPION.DAT"], std::vector{FileState{FileState::kAbsent}});

  platform::LockedFiles next("MOONFLIP.LCK", std::source_location::current(), kShortSettle);
  EXPECT_EQ(fakes::Flat(next.Read("MOONFLIP.USR")).bytes, "players\r\n");
  EXPECT_EQ(fakes::Flat(next.Read("MOONFLIP.TIM")).error, platform::kFileNotFound);
  EXPECT_EQ(next.Record().generation, 1u);
}

// A share that serves the copy from before the last commit for a moment: the holder reads again
// until it shows the file as recorded (replaced, or gone), and merges into that.
TEST_F(LockedFiles, AnOldCopyIsReadAgainUntilTheRecordedOneShows) {
  platform::CommitRecord record;
  record.files["MOONFLIP.USR"] = {Present("new players")};
  record.files["MOONFLIP.TIM"] = {FileState{FileState::kAbsent}};
  PutRecord(record);
  Put("MOONFLIP.USR", "old players");
  Put("MOONFLIP.TIM", "11\r\n");
  std::thread share([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    Replace("MOONFLIP.USR", "new players");
    std::remove("MOONFLIP.TIM");
  });
  platform::LockedFiles lock("MOONFLIP.LCK");
  fakes::FlatRead players = fakes::Flat(lock.Read("MOONFLIP.USR"));
  fakes::FlatRead month = fakes::Flat(lock.Read("MOONFLIP.TIM"));
  share.join();
  EXPECT_EQ(players.error, platform::kOk);
  EXPECT_EQ(players.bytes, "new players");
  EXPECT_EQ(month.error, platform::kFileNotFound);
}

// A file that never shows as recorded is refused, with a reason that tells a stale copy (the state
// the last change replaced) from a change made without the lock, and names the one step that
// frees the directory; while an older release's record names two states, either is taken.
TEST_F(LockedFiles, AFileThatNeverMatchesIsRefusedWithWhy) {
  platform::CommitRecord record;
  record.files["MOONFLIP.DAT"] = {Present("before"), Present("after")};
  record.files["MOONFLIP.USR"] = {Present("players")};
  record.replaced["MOONFLIP.USR"] = Present("old players");
  PutRecord(record);
  const std::string oldCopy = "the shared directory served an old copy of this file";
  const std::string withoutLock = "this file was changed without the lock";
  struct Case {
    const char* file;
    const char* bytes;  // nullptr: not there
    int error;
    const std::string* why = nullptr;
  } cases[] = {
      {"MOONFLIP.DAT", "before", platform::kOk},
      {"MOONFLIP.DAT", "after", platform::kOk},
      {"MOONFLIP.DAT", "older", platform::kReadError, &withoutLock},
      {"MOONFLIP.USR", "old players", platform::kReadError, &oldCopy},
      {"MOONFLIP.USR", nullptr, platform::kReadError, &withoutLock},
      {"MOONFLIP.USR", "players plus", platform::kReadError, &withoutLock},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + (c.bytes ? c.bytes : "absent"));
    std::filesystem::remove(c.file);
    if (c.bytes) Put(c.file, c.bytes);
    platform::LockedFiles lock("MOONFLIP.LCK", std::source_location::current(), kShortSettle);
    platform::ReadResult read = lock.Read(c.file);
    fakes::FlatRead r = fakes::Flat(read);
    EXPECT_EQ(r.error, c.error);
    if (c.error == platform::kOk) {
      EXPECT_EQ(r.bytes, c.bytes);
      continue;
    }
    {
      const std::string note = fakes::NoteOf(read);
      EXPECT_EQ(note.substr(0, std::string(c.file).size() + 2 + c.why->size()),
                std::string(c.file) + ": " + *c.why);
      EXPECT_THAT(note, testing::EndsWith(
                              "when this is known and no node runs, \"mfconfig --seal\" takes "
                              "the files as they are (see \"Several nodes, one door directory\" "
                              "in the sysop's guide)"));
    }
  }
}

// A failure that the holder gives again from what it found before names its own file, whatever
// failed in between.
TEST_F(LockedFiles, AFailureGivenAgainNamesItsOwnFile) {
  platform::LockedFiles lock("MOONFLIP.LCK", std::source_location::current(), kShortSettle);
  ASSERT_EQ(platform::CodeOf(lock.Read("MOONFLIP.TIM")), platform::kFileNotFound);
  EXPECT_EQ(fakes::NoteOf(lock.Read("CHAMPION.DAT")), "CHAMPION.DAT: No such file or directory");
  platform::ReadResult again = lock.Read("MOONFLIP.TIM");
  EXPECT_EQ(platform::CodeOf(again), platform::kFileNotFound);
  EXPECT_EQ(fakes::NoteOf(again), "MOONFLIP.TIM: No such file or directory");
}

// Whether a file is there needs no match of its bytes: an older copy still tells that it is; a
// file the record says was deleted, or one the share does not show, is for Read to settle.
TEST_F(LockedFiles, AFileIsThereAsRecordedWhateverCopyTheShareServes) {
  platform::CommitRecord record;
  record.files["MOONFLIP.DAT"] = {Present("after")};
  record.files["CHAMPION.DAT"] = {FileState{FileState::kAbsent}};
  PutRecord(record);
  Put("MOONFLIP.DAT", "before");
  Put("CHAMPION.DAT", "deleted since");
  platform::LockedFiles lock("MOONFLIP.LCK", std::source_location::current(), kShortSettle);
  EXPECT_TRUE(lock.ThereAsRecorded("MOONFLIP.DAT"));
  EXPECT_FALSE(lock.ThereAsRecorded("CHAMPION.DAT"));
  EXPECT_FALSE(lock.ThereAsRecorded("MOONFLIP.USR"));  // not recorded, and not there
  Put("MOONFLIP.USR", "players");
  EXPECT_TRUE(lock.ThereAsRecorded("MOONFLIP.USR"));  // not recorded: as the share shows it
}

}  // namespace

namespace {

// A holder stopped past its commit's point of no return left the record listing what was still
// to do: the next holder finishes it before it reads anything (a temporary still there is put in
// place, one already renamed is found in place, a file to delete is deleted). A holder stopped
// before that point left temporaries that no record lists, on whatever machine: the next commit
// removes them, and leaves the files as they were.
TEST_F(LockedFiles, TheNextHolderFinishesACommitPastItsPointAndDropsOneBefore) {
  platform::CommitRecord record;
  record.generation = 4;
  record.files["MOONFLIP.DAT"] = {Present("new top ten")};
  record.files["MOONFLIP.USR"] = {Present("new players")};
  record.files["MOONFLIP.TIM"] = {FileState{FileState::kAbsent}};
  record.pending["MOONFLIP.DAT"] = ".MOONFLIP.DAT.elsewhere.77.0.tmp";
  record.pending["MOONFLIP.USR"] = ".MOONFLIP.USR.elsewhere.77.1.tmp";  // renamed already
  record.pending["MOONFLIP.TIM"] = "";
  PutRecord(record);
  Put("MOONFLIP.DAT", "old top ten");
  Put(".MOONFLIP.DAT.elsewhere.77.0.tmp", "new top ten");
  Put("MOONFLIP.USR", "new players");
  Put("MOONFLIP.TIM", "11\r\n");
  {
    platform::LockedFiles lock("MOONFLIP.LCK", std::source_location::current(), kShortSettle);
    EXPECT_TRUE(lock.Record().pending.empty());
    EXPECT_EQ(fakes::Flat(lock.Read("MOONFLIP.DAT")).bytes, "new top ten");
    EXPECT_EQ(fakes::Flat(lock.Read("MOONFLIP.USR")).bytes, "new players");
    EXPECT_EQ(fakes::Flat(lock.Read("MOONFLIP.TIM")).error, platform::kFileNotFound);
  }
  EXPECT_EQ(Slurp("MOONFLIP.DAT"), "new top ten");
  EXPECT_FALSE(std::filesystem::exists("MOONFLIP.TIM"));
  std::optional<platform::CommitRecord> after = platform::DecodeRecord(Slurp("MOONFLIP.LCK"));
  ASSERT_TRUE(after);
  EXPECT_TRUE(after->pending.empty());
  EXPECT_EQ(after->files, record.files);

  // Stopped before its point: another machine's temporaries of recorded files, not listed.
  Put(".MOONFLIP.USR.elsewhere.78.0.tmp", "half a table");
  Put(".MOONFLIP.DAT.elsewhere.78.1.tmp", "a top ten never committed");
  Put(".MOONFLIP.CFG.elsewhere.78.2.tmp", "not a commit's file");
  {
    platform::LockedFiles lock("MOONFLIP.LCK", std::source_location::current(), kShortSettle);
    EXPECT_EQ(fakes::Flat(lock.Read("MOONFLIP.USR")).bytes, "new players");
    ASSERT_EQ(platform::CodeOf(lock.Write("MOONFLIP.DAT", "next top ten")), platform::kOk);
    EXPECT_EQ(Slurp("MOONFLIP.DAT"), "new top ten");  // nothing in place before the commit
    ASSERT_EQ(platform::CodeOf(lock.Commit()), platform::kOk);
  }
  EXPECT_EQ(Slurp("MOONFLIP.DAT"), "next top ten");
  EXPECT_EQ(Slurp("MOONFLIP.USR"), "new players");
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator("."))
    left.push_back(entry.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{".MOONFLIP.CFG.elsewhere.78.2.tmp", "MOONFLIP.DAT",
                                            "MOONFLIP.LCK", "MOONFLIP.USR"}));
}

// Changes not committed are dropped with the lock: nothing in place, no temporary left.
TEST_F(LockedFiles, ChangesNotCommittedAreDropped) {
  Put("MOONFLIP.USR", "players");
  {
    platform::LockedFiles lock("MOONFLIP.LCK");
    ASSERT_EQ(platform::CodeOf(lock.Write("MOONFLIP.USR", "more players")), platform::kOk);
    ASSERT_EQ(platform::CodeOf(lock.Delete("MOONFLIP.USR")), platform::kOk);
    ASSERT_EQ(platform::CodeOf(lock.Write("MOONFLIP.DAT", "top ten")), platform::kOk);
    EXPECT_EQ(fakes::Flat(lock.Read("MOONFLIP.DAT")).bytes,
              "top ten");  // as this holder changed it
  }
  EXPECT_EQ(Slurp("MOONFLIP.USR"), "players");
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator("."))
    left.push_back(entry.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"MOONFLIP.LCK", "MOONFLIP.USR"}));
}

}  // namespace
