#include "platform/dos/logfile.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#ifndef _WIN32
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "fakes/flat_results.h"
#include "dos_fixture.h"
#include "fakes/scratch_dir.h"

namespace {

class LogFile : public testing::Test, public fakes::ScratchDir {};

TEST_F(LogFile, AppendsWholeLinesToANewOrAnExistingFile) {
  Put("old.log", "earlier\n");
  EXPECT_EQ(fakes::FailureOf(platform::AppendLine("old.log", "one")), "");
  EXPECT_EQ(fakes::FailureOf(platform::AppendLine("old.log", "two")), "");
  EXPECT_EQ(Slurp("old.log"), "earlier\none\ntwo\n");
  EXPECT_EQ(fakes::FailureOf(platform::AppendLine("Door Log.txt", "new")),
            "");  // taken as given: no DOS name
  EXPECT_EQ(Slurp("Door Log.txt"), "new\n");
}

#ifndef _WIN32
// POSIX: a FIFO and forked writers; the Windows cases are in windows_test.cpp.
TEST_F(LogFile, AFileThatCannotTakeTheLineSaysWhyAndNothingWaits) {
  ::mkdir("adir", 0755);
  ::mkfifo("nobody-reads", 0644);
  for (const std::string path : {"adir", "missing/dir/x.log", "nobody-reads", ""}) {
    EXPECT_NE(fakes::FailureOf(platform::AppendLine(path, "line")), "") << path;
  }
}

// The log's own name is never followed as a link: in a directory that others may write, one
// could point it anywhere and have the door create or fill a file there. A linked directory on
// the way is the sysop's own choice and is followed.
TEST_F(LogFile, ALinkAsTheLogsNameIsRefusedALinkedDirectoryIsNot) {
  Put("elsewhere/kept", "kept\n");
  ASSERT_EQ(::symlink("elsewhere/new.log", "dangling.log"), 0);
  ASSERT_EQ(::symlink("elsewhere/kept", "pointing.log"), 0);
  for (const std::string path : {"dangling.log", "pointing.log"}) {
    EXPECT_EQ(fakes::FailureOf(platform::AppendLine(path, "line")), "is a symbolic link") << path;
  }
  EXPECT_THAT(Entries("elsewhere"), testing::ElementsAre("kept"));
  EXPECT_EQ(Slurp("elsewhere/kept"), "kept\n");
  ASSERT_EQ(::symlink("elsewhere", "logs"), 0);
  EXPECT_EQ(fakes::FailureOf(platform::AppendLine("logs/door.log", "line")), "");
  EXPECT_EQ(Slurp("elsewhere/door.log"), "line\n");
}

// A file system that fills up in the middle of a line: what of it went is taken back, so that
// the next line, once there is room, starts a line of its own. Needs root, to mount a small file
// system to fill, in a mount namespace of this test's own.
TEST_F(LogFile, ALineThatDoesNotFitLeavesNothingOfItselfBehind) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to mount a small file system to fill";
  if (::unshare(CLONE_NEWNS) != 0 ||
      ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    GTEST_SKIP() << "no mount namespace of its own here: " << std::strerror(errno);
  }
  ASSERT_EQ(::mkdir("small", 0755), 0);
  ASSERT_EQ(::mount("tmpfs", "small", "tmpfs", 0, "size=8k"), 0) << std::strerror(errno);
  struct Unmount {
    ~Unmount() { ::umount2("small", MNT_DETACH); }
  } unmount;
  // Two pages: one taken by another file, and the log's earlier lines 20 bytes short of the
  // second, so that a longer line goes in part and then meets a full file system.
  std::string earlier;
  while (earlier.size() < 4096 - 20) earlier += "earlier line\n";
  earlier.resize(4096 - 20 - 1);
  earlier += '\n';
  Put("small/room", std::string(4096, 'r'));
  Put("small/door.log", earlier);
  ASSERT_EQ(Slurp("small/room").size(), 4096u);
  ASSERT_TRUE(Slurp("small/door.log") == earlier);
  EXPECT_EQ(fakes::FailureOf(platform::AppendLine("small/door.log", std::string(60, 'x'))),
            std::strerror(ENOSPC));
  // Compared whole, shown by their ends: the earlier lines fill a page.
  auto end = [](const std::string& log) { return log.substr(log.size() - 40); };
  std::string log = Slurp("small/door.log");
  EXPECT_TRUE(log == earlier) << "ends in " << testing::PrintToString(end(log));
  ASSERT_EQ(::unlink("small/room"), 0);
  EXPECT_EQ(fakes::FailureOf(platform::AppendLine("small/door.log", "next")), "");
  log = Slurp("small/door.log");
  EXPECT_TRUE(log == earlier + "next\n") << "ends in " << testing::PrintToString(end(log));
}

// Many writers at once, each appending its own numbered lines: every line arrives whole, none
// is lost, and each writer's lines keep their order.
TEST_F(LogFile, ManyWritersAtOnceNeverMixTheirLines) {
  constexpr int kWriters = 8, kLines = 400;
  std::vector<pid_t> children;
  for (int w = 0; w < kWriters; ++w) {
    pid_t child = ::fork();
    if (child == 0) {
      for (int n = 0; n < kLines; ++n) {
        if (!fakes::FailureOf(platform::AppendLine("shared.log", dos_testing::WriterLine(w, n)))
                 .empty()) {
          ::_exit(1);
        }
      }
      ::_exit(0);
    }
    children.push_back(child);
  }
  for (pid_t child : children) {
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  dos_testing::ExpectWritersLinesWhole(Slurp("shared.log"), kWriters, kLines);
}
#endif

}  // namespace
