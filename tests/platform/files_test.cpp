/*
 * Checks the DOS-style file calls against a real host directory: finding a name in any case,
 * choosing the path for a write, and reading, writing and deleting with DOS error codes. The tests
 * use relative names throughout, so they depend on the scratch directory being the current one.
 * Cases that need a crippled or killed process run the call in a forked child, whose exit status
 * carries the error code back to the parent. The remaining tests call the functions directly and
 * then look at the directory's entries, contents and modes.
 */
#include "platform/files.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include "fakes/scratch_dir.h"

namespace {

using platform::FindPath;
using platform::PathForWrite;
using platform::ReadResult;
using platform::ReadWholeFile;
using platform::WriteWholeFile;
using testing::ElementsAre;

class Files : public testing::Test, public fakes::ScratchDir {};

TEST_F(Files, FindsExistingNamesAsDosDid) {
  Put("MOONFLIP.CFG", "cfg");
  Put("Door/Node1/DorInfo1.Def", "drop");
  Put("a.txt", "lower");
  Put("A.TXT", "upper");
  std::string root = Path();
  // Turns the host path into DOS form, so that a root of /tmp/x makes the absolute case
  // C:\tmp\x\DOOR\node1.
  std::replace(root.begin(), root.end(), '/', '\\');

  struct Case {
    std::string dosName;
    std::optional<std::string> host;
  } cases[] = {
      {"moonflip.cfg", "MOONFLIP.CFG"},
      {"MoonFlip.Cfg", "MOONFLIP.CFG"},
      {"door\\node1\\DORINFO1.DEF", "Door/Node1/DorInfo1.Def"},
      {"DOOR/NODE1\\dorinfo1.def", "Door/Node1/DorInfo1.Def"},
      {"door\\\\node1\\", "Door/Node1"},                           // empty components skipped
      {"C:door\\node1\\dorinfo1.def", "Door/Node1/DorInfo1.Def"},  // drive letter dropped
      {"C:" + root + "\\DOOR\\node1", Path() + "/Door/Node1"},     // absolute
      {"a.txt", "a.txt"},                                          // exact match preferred
      {"A.TXT", "A.TXT"},
      {"nothere.cfg", std::nullopt},
      {"nodir\\dorinfo1.def", std::nullopt},
      {"moonflip.cfg\\x", std::nullopt},  // a file is no directory
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FindPath(c.dosName), c.host) << c.dosName;
    EXPECT_EQ(platform::FileExists(c.dosName), c.host.has_value()) << c.dosName;
  }
}

TEST_F(Files, NewNamesAreUpperCaseInExistingDirectories) {
  Put("Door/Moonflip.Dat", "old");
  // The directory keeps the spelling it has on the host, and only the new last component is put in
  // upper case.
  EXPECT_EQ(PathForWrite("door\\new.dat"), "Door/NEW.DAT");
  EXPECT_EQ(PathForWrite("door\\MOONFLIP.DAT"), "Door/Moonflip.Dat");
  EXPECT_EQ(PathForWrite("c:top.dat"), "TOP.DAT");
  // A missing directory is neither created nor guessed at: there is no path to write to.
  EXPECT_EQ(PathForWrite("missing\\new.dat"), std::nullopt);
}

TEST_F(Files, ReadGivesDosErrorCodes) {
  // The length is given because the text holds a NUL: without it the string would stop after three
  // of its five bytes.
  Put("SCORES.DAT", std::string("1\r\n\0\x1a", 5));
  std::filesystem::create_directory("SUB");

  ReadResult ok = ReadWholeFile("scores.dat");
  EXPECT_EQ(ok.error, platform::kOk);
  EXPECT_EQ(ok.bytes, std::string("1\r\n\0\x1a", 5));  // bytes as they are, Ctrl-Z included

  struct Case {
    const char* name;
    int error;
  } cases[] = {
      {"none.dat", platform::kFileNotFound},
      {"sub\\none.dat", platform::kFileNotFound},
      {"nodir\\scores.dat", platform::kPathNotFound},
      {"scores.dat\\x", platform::kPathNotFound},
      {"sub", platform::kAccessDenied},
  };
  // A missing last component is "file not found"; a missing directory before it, or a plain file
  // used as one, is "path not found".
  for (const Case& c : cases) {
    ReadResult r = ReadWholeFile(c.name);
    EXPECT_EQ(r.error, c.error) << c.name;
    EXPECT_EQ(r.bytes, "") << c.name;
  }
}

TEST_F(Files, AFileThatCannotBeOpenedIsRefusedNotAReadError) {
  Put("SCORES.DAT", "1\r\n");
  // A child with no descriptor left to open: the open itself fails (too many open files).
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    rlimit none{0, 0};
    // The limit stays with the child, so the parent can still open files.
    setrlimit(RLIMIT_NOFILE, &none);
    _exit(ReadWholeFile("SCORES.DAT").error);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), platform::kAccessDenied);
}

TEST_F(Files, WriteReplacesTheFileFoundInAnyCase) {
  ASSERT_EQ(WriteWholeFile("moonflip.usr", "first"), platform::kOk);
  EXPECT_THAT(Entries(), ElementsAre("MOONFLIP.USR"));
  ::chmod("MOONFLIP.USR", 0640);

  ASSERT_EQ(WriteWholeFile("Moonflip.Usr", "second, longer"), platform::kOk);
  EXPECT_THAT(Entries(), ElementsAre("MOONFLIP.USR"));  // no temporary left beside it
  EXPECT_EQ(Slurp("MOONFLIP.USR"), "second, longer");
  struct stat st;
  ASSERT_EQ(::stat("MOONFLIP.USR", &st), 0);
  // Replacing the contents must carry the old file's permissions over; the mask drops the file
  // type bits from the mode.
  EXPECT_EQ(st.st_mode & 0777, 0640u);

  ASSERT_EQ(WriteWholeFile("moonflip.usr", ""), platform::kOk);
  EXPECT_EQ(ReadWholeFile("MOONFLIP.USR").bytes, "");
}

TEST_F(Files, WriteAndDeleteRefuseWhatTheyCannotDo) {
  std::filesystem::create_directory("SUB");
  EXPECT_EQ(WriteWholeFile("nodir\\x.dat", "x"), platform::kPathNotFound);
  EXPECT_EQ(WriteWholeFile("sub", "x"), platform::kAccessDenied);
  EXPECT_EQ(platform::DeleteFile("sub"), platform::kAccessDenied);
  EXPECT_EQ(platform::DeleteFile("none.dat"), platform::kFileNotFound);

  // A read-only file, as DOS's attribute made it, is neither deleted nor replaced.
  Put("MOONFLIP.USR", "kept");
  ::chmod("MOONFLIP.USR", 0444);
  // POSIX lets a 0444 file be unlinked or renamed over if its directory is writable, so the
  // refusal must come from a check of the file itself.
  EXPECT_EQ(platform::DeleteFile("moonflip.usr"), platform::kAccessDenied);
  EXPECT_EQ(WriteWholeFile("moonflip.usr", "new"), platform::kAccessDenied);
  EXPECT_EQ(Slurp("MOONFLIP.USR"), "kept");
  ::chmod("MOONFLIP.USR", 0644);
  EXPECT_EQ(platform::DeleteFile("moonflip.usr"), platform::kOk);

  Put("CHAMPION.DAT", "x");
  EXPECT_EQ(platform::DeleteFile("champion.dat"), platform::kOk);
  EXPECT_EQ(platform::DeleteFile("champion.dat"), platform::kFileNotFound);
  EXPECT_THAT(Entries(), ElementsAre("SUB"));
}

// A write that fails half way (here the file-size limit stops it) keeps the old file and
// leaves no temporary behind.
TEST_F(Files, FailedWriteKeepsTheOldFile) {
  Put("MOONFLIP.DAT", "old standings");
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    // The write of 100000 bytes passes this limit of 4096 part way. With SIGXFSZ ignored, it then
    // fails with an error instead of killing the child.
    struct rlimit limit {
      4096, 4096
    };
    ::setrlimit(RLIMIT_FSIZE, &limit);
    ::_exit(WriteWholeFile("moonflip.dat", std::string(100000, 'n')));
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), platform::kWriteError);
  EXPECT_EQ(Slurp("MOONFLIP.DAT"), "old standings");
  EXPECT_THAT(Entries(), ElementsAre("MOONFLIP.DAT"));
}

// A reader sees the old file or the new one whole, never part of one, however the writer is
// interrupted: here a writer that keeps rewriting a large file is watched, then killed.
TEST_F(Files, ReaderNeverSeesAHalfWrittenFile) {
  // Each text is 3145728 copies of one letter, so a mixture or a short read equals neither.
  const std::string a(3 << 20, 'a'), b(3 << 20, 'b');
  // The file must exist before the fork, since the very first read is required to succeed.
  ASSERT_EQ(WriteWholeFile("MOONFLIP.DAT", a), platform::kOk);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Starts with b, as the file already holds a, so that each rewrite changes the contents. Only
    // a failed write or the kill ends the loop.
    for (int i = 0;; ++i) {
      if (WriteWholeFile("moonflip.dat", i % 2 ? a : b) != platform::kOk) ::_exit(1);
    }
  }
  // The writer goes however this test ends.
  struct Reaper {
    pid_t pid;
    void Kill() {
      // Makes a second call harmless, and keeps kill() from getting 0, which would signal the
      // whole process group.
      if (pid <= 0) return;
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
      pid = 0;
    }
    // A failed ASSERT returns from the test early, and the endless writer must not outlive it.
    ~Reaper() { Kill(); }
  } reaper{child};
  int changes = 0;
  std::string last = a;
  for (int i = 0; i < 200; ++i) {
    ReadResult r = ReadWholeFile("MOONFLIP.DAT");
    ASSERT_EQ(r.error, platform::kOk);
    ASSERT_TRUE(r.bytes == a || r.bytes == b) << "read " << r.bytes.size() << " mixed bytes";
    if (r.bytes != last) ++changes;
    last = std::move(r.bytes);
  }
  reaper.Kill();
  ReadResult after = ReadWholeFile("MOONFLIP.DAT");
  EXPECT_TRUE(after.bytes == a || after.bytes == b);
  // Recorded but not checked, because how many changes the reads catch depends on scheduling.
  RecordProperty("changes_seen", changes);
}

}  // namespace
