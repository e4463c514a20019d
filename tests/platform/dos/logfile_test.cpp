#include "platform/dos/logfile.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "fakes/scratch_dir.h"

namespace {

class LogFile : public testing::Test, public fakes::ScratchDir {};

TEST_F(LogFile, AppendsWholeLinesToANewOrAnExistingFile) {
  Put("old.log", "earlier\n");
  EXPECT_EQ(platform::AppendLine("old.log", "one"), "");
  EXPECT_EQ(platform::AppendLine("old.log", "two"), "");
  EXPECT_EQ(Slurp("old.log"), "earlier\none\ntwo\n");
  EXPECT_EQ(platform::AppendLine("Door Log.txt", "new"), "");  // taken as given: no DOS name
  EXPECT_EQ(Slurp("Door Log.txt"), "new\n");
}

#ifndef _WIN32
// POSIX: a FIFO and forked writers; the Windows cases are in windows_test.cpp.
TEST_F(LogFile, AFileThatCannotTakeTheLineSaysWhyAndNothingWaits) {
  ::mkdir("adir", 0755);
  ::mkfifo("nobody-reads", 0644);
  for (const std::string path : {"adir", "missing/dir/x.log", "nobody-reads", ""}) {
    EXPECT_NE(platform::AppendLine(path, "line"), "") << path;
  }
}

// Many writers at once, each appending its own numbered lines: every line arrives whole, none
// is lost, and each writer's lines keep their order.
TEST_F(LogFile, ManyWritersAtOnceNeverMixTheirLines) {
  constexpr int kWriters = 8, kLines = 400;
  const std::string pad(150, 'x');  // long lines, so that a split write would show
  std::vector<pid_t> children;
  for (int w = 0; w < kWriters; ++w) {
    pid_t child = ::fork();
    if (child == 0) {
      for (int n = 0; n < kLines; ++n) {
        std::string line = "w" + std::to_string(w) + " " + std::to_string(n) + " " + pad;
        if (!platform::AppendLine("shared.log", line).empty()) ::_exit(1);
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
  std::istringstream in(Slurp("shared.log"));
  std::map<int, int> next;  // each writer's next line number
  std::string line;
  int count = 0;
  while (std::getline(in, line)) {
    ++count;
    int w = -1, n = -1;
    char rest[200] = {};
    ASSERT_EQ(std::sscanf(line.c_str(), "w%d %d %199s", &w, &n, rest), 3) << line;
    ASSERT_EQ(rest, pad) << line;
    EXPECT_EQ(n, next[w]++) << line;
  }
  EXPECT_EQ(count, kWriters * kLines);
}
#endif

}  // namespace
