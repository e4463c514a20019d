#include "platform/dos/filelock.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <iterator>
#include <vector>

#include "dos_fixture.h"
#include "fakes/scratch_dir.h"
#include "platform/dos/files.h"
#include "platform/program.h"

namespace {

#ifndef _WIN32
// POSIX record locks, seen from forked children, with FIFOs, symbolic links, modes and users;
// the Windows cases are in windows_test.cpp.

class FileLock : public testing::Test, public fakes::ScratchDir {
 protected:
  // Who holds a write lock on the file, seen from a process of its own (a process never sees
  // its own record locks); 0 when nobody does.
  pid_t Holder(const std::string& path) {
    int answer[2];
    if (::pipe(answer) != 0) return -1;
    pid_t child = ::fork();
    if (child == 0) {
      int fd = ::open(path.c_str(), O_RDWR);
      struct flock probe {};
      probe.l_type = F_WRLCK;
      probe.l_whence = SEEK_SET;
      pid_t holder = -1;
      if (fd >= 0 && ::fcntl(fd, F_GETLK, &probe) == 0) {
        holder = probe.l_type == F_UNLCK ? 0 : probe.l_pid;
      }
      ssize_t n = ::write(answer[1], &holder, sizeof holder);
      ::_exit(n == sizeof holder ? 0 : 1);
    }
    pid_t holder = -1;
    ssize_t n = ::read(answer[0], &holder, sizeof holder);
    ::waitpid(child, nullptr, 0);
    ::close(answer[0]);
    ::close(answer[1]);
    return n == sizeof holder ? holder : -1;
  }
};

// The lock file is made writable for every user the umask lets write (nodes run as different
// users share it).
TEST_F(FileLock, CreatesTheLockFileAndLocksItWhole) {
  {
    mode_t old = ::umask(002);
    platform::FileLock lock("moonflip.lck");
    ::umask(old);
    ASSERT_TRUE(lock.Held());
    EXPECT_EQ(Holder("MOONFLIP.LCK"), ::getpid());
    struct stat st;
    ASSERT_EQ(::stat("MOONFLIP.LCK", &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0664u);
  }
  EXPECT_EQ(Holder("MOONFLIP.LCK"), 0);  // released when the lock goes

  platform::FileLock again("MoonFlip.Lck");  // the same file, found in any case
  EXPECT_TRUE(again.Held());
  EXPECT_THAT(Entries(), testing::ElementsAre("MOONFLIP.LCK"));
}

// A lock that cannot be taken ends the program with a run-time error at the place that asked for
// it, naming the file and the reason; a commit never runs unlocked.
TEST_F(FileLock, ALockThatCannotBeTakenIsARunTimeError) {
  std::filesystem::create_directory("NODE1");
  std::filesystem::create_directory("NODE1/MOONFLIP.LCK");
  std::filesystem::create_directory("NODE2");
  ASSERT_EQ(::mkfifo("NODE2/MOONFLIP.LCK", 0666), 0);
  // In a directory a group may write, a member's link must not make the door create or lock a
  // file where it points: one pointing nowhere, one at a file.
  std::filesystem::create_directory("NODE3");
  std::filesystem::create_symlink("../ELSEWHERE", "NODE3/MOONFLIP.LCK");
  std::filesystem::create_directory("NODE4");
  Put("TARGET", "");
  std::filesystem::create_symlink("../TARGET", "NODE4/moonflip.lck");
  std::vector<dos_testing::RefusedLock> cases(std::begin(dos_testing::kRefusedEverywhere),
                                              std::end(dos_testing::kRefusedEverywhere));
  cases.insert(cases.end(), {
      {"node2\\moonflip.lck", platform::kAccessDenied,
       "node2\\moonflip.lck: cannot be locked: not an ordinary file"},
      {"node3\\moonflip.lck", platform::kAccessDenied,
       "node3\\moonflip.lck: cannot be locked: is a symbolic link"},
      {"node4\\moonflip.lck", platform::kAccessDenied,
       "node4\\moonflip.lck: cannot be locked: is a symbolic link"},
  });
  for (const dos_testing::RefusedLock& c : cases) {
    int line = 0;
    try {
      line = __LINE__ + 1;
      platform::FileLock lock(c.name);
      ADD_FAILURE() << c.name << ": went ahead unlocked";
    } catch (const platform::HaltRequest& h) {
      EXPECT_EQ(h.exitCode, c.code) << c.name;
      EXPECT_EQ(h.place, "filelock_test.cpp:" + std::to_string(line));
      EXPECT_EQ(h.note, c.note);
    }
  }
  EXPECT_FALSE(std::filesystem::exists("ELSEWHERE"));
}

// A lock file another user made and this one may not write (mode 0644, as the door used to
// create it) stops the commit. Needs root, to run the child as another user.
TEST_F(FileLock, ALockFileThisUserMayNotWriteIsARunTimeError) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  Put("MOONFLIP.LCK", "");
  ASSERT_EQ(::chmod("MOONFLIP.LCK", 0644), 0);
  ASSERT_EQ(::chmod(".", 0777), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(90);
    try {
      platform::FileLock lock("moonflip.lck");
      ::_exit(91);  // went ahead unlocked
    } catch (const platform::HaltRequest& h) {
      ::_exit(h.note == "moonflip.lck: cannot be locked: Permission denied" ? h.exitCode : 92);
    }
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), platform::kAccessDenied);
}

// A second process waits for the lock until the first lets it go: its mark lands after the
// first one's, however long the first holds the lock.
TEST_F(FileLock, ASecondProcessWaitsForTheLock) {
  auto lock = std::make_unique<platform::FileLock>("MOONFLIP.LCK");
  ASSERT_TRUE(lock->Held());
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(ready[0]);
    ::close(ready[1]);  // tells the parent it is about to ask for the lock
    platform::FileLock second("moonflip.lck");
    int fd = ::open("LOG", O_WRONLY | O_APPEND | O_CREAT, 0644);
    bool ok = second.Held() && fd >= 0 && ::write(fd, "second\n", 7) == 7;
    ::_exit(ok ? 0 : 1);
  }
  ::close(ready[1]);
  char c;
  ASSERT_EQ(::read(ready[0], &c, 1), 0);
  ::close(ready[0]);
  ::usleep(200 * 1000);  // long enough for an unlocked child to have written
  Put("LOG", "first\n");
  lock.reset();

  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(Slurp("LOG"), "first\nsecond\n");
}

#endif

}  // namespace
