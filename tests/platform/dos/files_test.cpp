#include "platform/dos/files.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdio>
#include <functional>

#include "fakes/flat_results.h"
#include "fakes/scratch_dir.h"
#include "platform/program.h"

namespace {

using fakes::FlatRead;
using platform::FindPath;
using platform::PathForWrite;
using platform::ReadWholeFile;
using platform::WriteWholeFile;
using testing::ElementsAre;

class Files : public testing::Test, public fakes::ScratchDir {
 protected:
  // The whole of a file of any length, read piece by piece.
  static FlatRead ReadAll(const std::string& dosName) {
    platform::FileReader reader;
    FlatRead result;
    result.error = platform::CodeOf(reader.Open(dosName));
    std::string piece;
    while (result.error == platform::kOk) {
      result.error = platform::CodeOf(reader.Read(piece, 4096));
      if (piece.empty()) break;
      result.bytes += piece;
    }
    return result;
  }

#ifndef _WIN32
// POSIX: a child by fork, with resource limits.
  // The error of ReadWholeFile in a child of its own that is killed when it has not answered
  // within two seconds (-1 then): a read that blocks or runs out of memory is a failure, not a
  // hung test.
  static int ReadInChild(const std::string& dosName) {
    pid_t child = ::fork();
    if (child == 0) {
      ::alarm(2);
#ifndef __SANITIZE_ADDRESS__  // AddressSanitizer's shadow memory needs more address space
      rlimit memory{256 << 20, 256 << 20};
      ::setrlimit(RLIMIT_AS, &memory);
#endif
      FlatRead r = fakes::Flat(ReadWholeFile(dosName));
      ::_exit(r.error == platform::kOk && r.bytes.size() > platform::kMaxWholeFile ? 99 : r.error);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
  }
#endif

  // The text a run-time error of this code, not a file service's, shows beneath its line.
  static std::string NoteOf(int code) {
    try {
      platform::RunError(code);
    } catch (const platform::HaltRequest& h) {
      return h.note;
    }
    return "no halt";
  }
};

#ifndef _WIN32
// POSIX host paths; Windows takes DOS paths natively (windows_test.cpp).
TEST_F(Files, FindsExistingNamesAsDosDid) {
  Put("MOONFLIP.CFG", "cfg");
  Put("Door/Node1/DorInfo1.Def", "drop");
  Put("a.txt", "lower");
  Put("A.TXT", "upper");
  std::string root = Path();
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
#endif

#ifndef _WIN32
// POSIX host paths; Windows takes DOS paths natively (windows_test.cpp).
TEST_F(Files, NewNamesAreUpperCaseInExistingDirectories) {
  Put("Door/Moonflip.Dat", "old");
  EXPECT_EQ(PathForWrite("door\\new.dat"), "Door/NEW.DAT");
  EXPECT_EQ(PathForWrite("door\\MOONFLIP.DAT"), "Door/Moonflip.Dat");
  EXPECT_EQ(PathForWrite("c:top.dat"), "TOP.DAT");
  EXPECT_EQ(PathForWrite("missing\\new.dat"), std::nullopt);
}
#endif

TEST_F(Files, ReadGivesDosErrorCodes) {
  Put("SCORES.DAT", std::string("1\r\n\0\x1a", 5));
  std::filesystem::create_directory("SUB");

  FlatRead ok = fakes::Flat(ReadWholeFile("scores.dat"));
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
  for (const Case& c : cases) {
    FlatRead r = fakes::Flat(ReadWholeFile(c.name));
    EXPECT_EQ(r.error, c.error) << c.name;
    EXPECT_EQ(r.bytes, "") << c.name;
  }
}

#ifndef _WIN32
// POSIX: runs out of descriptors through a resource limit.
TEST_F(Files, AFileThatCannotBeOpenedIsRefusedNotAReadError) {
  Put("SCORES.DAT", "1\r\n");
  // A child with no descriptor left to open: the open itself fails (too many open files).
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    rlimit none{0, 0};
    setrlimit(RLIMIT_NOFILE, &none);
    _exit(fakes::Flat(ReadWholeFile("SCORES.DAT")).error);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), platform::kAccessDenied);
}
#endif

#ifndef _WIN32
// POSIX: FIFOs, device links and sockets; Windows devices in windows_test.cpp.
// What is not an ordinary file is refused as a file that cannot be opened, without blocking in
// the open (a FIFO nobody writes) or reading for ever (a device that never ends).
TEST_F(Files, OnlyOrdinaryFilesAreRead) {
  ASSERT_EQ(::mkfifo("DORINFO1.DEF", 0644), 0);
  ASSERT_EQ(::symlink("/dev/zero", "MOONFLIP.DAT"), 0);
  ASSERT_EQ(::symlink("/dev/null", "MOONFLIP.CTL"), 0);
  int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s/CHAIN.TXT", Path().c_str());
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  for (const char* name : {"dorinfo1.def", "moonflip.dat", "moonflip.ctl", "chain.txt"}) {
    EXPECT_EQ(ReadInChild(name), platform::kAccessDenied) << name;
    EXPECT_EQ(fakes::Flat(ReadWholeFile(name)).bytes, "") << name;
    platform::FileReader reader;
    EXPECT_EQ(platform::CodeOf(reader.Open(name)), platform::kAccessDenied) << name;
  }
  ::close(sock);
  platform::ReadResult refused = ReadWholeFile("dorinfo1.def");
  EXPECT_EQ(platform::CodeOf(refused), platform::kAccessDenied);
  EXPECT_EQ(fakes::NoteOf(refused), "dorinfo1.def: not an ordinary file");
}
#endif

// A whole-file read stops at its bound and ignores the rest; a reader piece by piece reads any
// length.
TEST_F(Files, WholeFileReadsAreBounded) {
  std::string big(platform::kMaxWholeFile + 5000, 'x');
  for (size_t i = 0; i < big.size(); i += 7) big[i] = static_cast<char>('a' + i % 26);
  Put("MFBOARD.ANS", big);
  FlatRead bounded = fakes::Flat(ReadWholeFile("mfboard.ans"));
  EXPECT_EQ(bounded.error, platform::kOk);
  EXPECT_EQ(bounded.bytes, big.substr(0, platform::kMaxWholeFile));
  EXPECT_TRUE(bounded.cutShort);
  // A reader's own bound; a file of exactly the bound is whole.
  for (size_t bound : {big.size() + 1, big.size()}) {
    FlatRead whole = fakes::Flat(ReadWholeFile("mfboard.ans", bound));
    EXPECT_EQ(whole.bytes, big) << bound;
    EXPECT_FALSE(whole.cutShort) << bound;
  }
  FlatRead cut = fakes::Flat(ReadWholeFile("mfboard.ans", big.size() - 1));
  EXPECT_EQ(cut.bytes, big.substr(0, big.size() - 1));
  EXPECT_TRUE(cut.cutShort);
#ifndef _WIN32
  EXPECT_EQ(ReadInChild("mfboard.ans"), platform::kOk);
#endif

  FlatRead streamed = ReadAll("mfboard.ans");
  EXPECT_EQ(streamed.error, platform::kOk);
  EXPECT_EQ(streamed.bytes, big);
  platform::FileReader none;
  EXPECT_EQ(platform::CodeOf(none.Open("none.ans")), platform::kFileNotFound);
}

// A failed operation's error carries the file's DOS name and the system's reason to its
// run-time error; another run-time error, after it or after a success, shows none of it.
TEST_F(Files, FailuresNameTheFileAndTheReason) {
  std::filesystem::create_directory("MOONFLIP.DAT");
  Put("CHAMPION.DAT", "x");
  ::chmod("CHAMPION.DAT", 0444);
  struct Case {
    std::function<platform::FileResult()> operation;
    int code;
    const char* note;
  } cases[] = {
      {[] { return WriteWholeFile("moonflip.dat", "x"); }, platform::kAccessDenied,
       "moonflip.dat: Is a directory"},
      {[] { return WriteWholeFile("nodir\\moonflip.usr", "x"); }, platform::kPathNotFound,
       "nodir\\moonflip.usr: No such file or directory"},
      {[] { return WriteWholeFile("champion.dat", "x"); }, platform::kAccessDenied,
       "champion.dat: read-only file"},
      {[]() -> platform::FileResult {
         platform::ReadResult r = ReadWholeFile("MOONFLIP.CFG");
         if (!r) return platform::Fail(r.error());
         return {};
       },
       platform::kFileNotFound, "MOONFLIP.CFG: No such file or directory"},
      {[] { return platform::DeleteFile("champion.dat"); }, platform::kAccessDenied,
       "champion.dat: read-only file"},
  };
  for (const Case& c : cases) {
    platform::FileResult r = c.operation();
    EXPECT_EQ(platform::CodeOf(r), c.code) << c.note;
    EXPECT_EQ(fakes::NoteOf(r), c.note);
    EXPECT_EQ(NoteOf(c.code), "") << "only the failure's own error shows it";
    EXPECT_EQ(NoteOf(platform::kBadNumber), "") << "only the failure's own error shows it";
  }
  platform::FileResult written = WriteWholeFile("MOONFLIP.USR", "x");
  ASSERT_EQ(platform::CodeOf(written), platform::kOk);
  EXPECT_EQ(fakes::NoteOf(written), "");
  EXPECT_EQ(NoteOf(platform::kAccessDenied), "");
}

#ifndef _WIN32
// POSIX: a dead writer by fork; Windows in windows_test.cpp.
// A writer that died between creating its temporary and the rename left it behind; the next
// write of that file in that directory removes it. A running writer's temporary, another host's,
// another file's (which may be a commit's, waiting to be put in place) and files that merely look
// alike stay.
TEST_F(Files, WritesRemoveTemporariesOfDeadWriters) {
  char host[256] = {};
  ASSERT_EQ(::gethostname(host, sizeof host - 1), 0);
  pid_t dead = ::fork();
  if (dead == 0) ::_exit(0);
  ASSERT_EQ(::waitpid(dead, nullptr, 0), dead);
  const std::string h = host, d = std::to_string(dead);
  const std::string staleOnes[] = {".MOONFLIP.DAT." + h + "." + d + ".0.tmp",
                                   ".MOONFLIP.DAT." + h + "." + d + ".17.tmp"};
  const std::string kept[] = {
      ".MOONFLIP.DAT." + h + ".1.0.tmp",                // pid 1 runs
      ".MOONFLIP.DAT." + h + "-other." + d + ".0.tmp",  // another host's
      ".MOONFLIP.USR." + h + "." + d + ".0.tmp",        // another file's
      ".MOONFLIP.DAT." + h + "." + d + ".0.tmp.keep",   // not a temporary's name
      "." + h + "." + d + ".0.tmp",                     // no file name before the host
      "MOONFLIP.DAT." + h + "." + d + ".0.tmp",         // not hidden
  };
  for (const std::string& name : staleOnes) Put(name, "half");
  for (const std::string& name : kept) Put(name, "other");
  Put("SUB/.MOONFLIP.DAT." + h + "." + d + ".0.tmp", "another directory's");

  ASSERT_EQ(platform::CodeOf(WriteWholeFile("MOONFLIP.DAT", "1\r\n")), platform::kOk);
  std::set<std::string> expected(std::begin(kept), std::end(kept));
  expected.insert({"MOONFLIP.DAT", "SUB"});
  EXPECT_EQ(Entries(), expected);
  EXPECT_EQ(Entries("SUB").size(), 1u);
  ASSERT_EQ(platform::CodeOf(WriteWholeFile("sub\\moonflip.dat", "x")), platform::kOk);
  EXPECT_THAT(Entries("SUB"), ElementsAre("MOONFLIP.DAT"));
}

// Temporary names that this writer's own earlier ones still hold are passed over: the write
// goes through the next free name, for a new file as for one it replaces, and leaves them.
TEST_F(Files, TakenTemporaryNamesArePassedOver) {
  char host[256] = {};
  ASSERT_EQ(::gethostname(host, sizeof host - 1), 0);
  const std::string stem = std::string(".MOONFLIP.DAT.") + host + "." + std::to_string(::getpid());
  std::set<std::string> expected = {"MOONFLIP.DAT"};
  for (int n = 0; n < 4; ++n) {
    Put(stem + "." + std::to_string(n) + ".tmp", "taken");
    expected.insert(stem + "." + std::to_string(n) + ".tmp");
  }
  ASSERT_EQ(platform::CodeOf(WriteWholeFile("MOONFLIP.DAT", "new")), platform::kOk);
  ASSERT_EQ(platform::CodeOf(WriteWholeFile("MOONFLIP.DAT", "replaced")), platform::kOk);
  EXPECT_EQ(Slurp("MOONFLIP.DAT"), "replaced");
  EXPECT_EQ(Entries(), expected);
}
#endif

TEST_F(Files, WriteReplacesTheFileFoundInAnyCase) {
  ASSERT_EQ(platform::CodeOf(WriteWholeFile("moonflip.usr", "first")), platform::kOk);
  EXPECT_THAT(Entries(), ElementsAre("MOONFLIP.USR"));
  ::chmod("MOONFLIP.USR", 0640);

  ASSERT_EQ(platform::CodeOf(WriteWholeFile("Moonflip.Usr", "second, longer")), platform::kOk);
  EXPECT_THAT(Entries(), ElementsAre("MOONFLIP.USR"));  // no temporary left beside it
  EXPECT_EQ(Slurp("MOONFLIP.USR"), "second, longer");
#ifndef _WIN32  // the mode bits carry over; Windows keeps no such bits
  struct stat st;
  ASSERT_EQ(::stat("MOONFLIP.USR", &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
#endif

  ASSERT_EQ(platform::CodeOf(WriteWholeFile("moonflip.usr", "")), platform::kOk);
  EXPECT_EQ(fakes::Flat(ReadWholeFile("MOONFLIP.USR")).bytes, "");
}

TEST_F(Files, WriteAndDeleteRefuseWhatTheyCannotDo) {
  std::filesystem::create_directory("SUB");
  EXPECT_EQ(platform::CodeOf(WriteWholeFile("nodir\\x.dat", "x")), platform::kPathNotFound);
  EXPECT_EQ(platform::CodeOf(WriteWholeFile("sub", "x")), platform::kAccessDenied);
  EXPECT_EQ(platform::CodeOf(platform::DeleteFile("sub")), platform::kAccessDenied);
  EXPECT_EQ(platform::CodeOf(platform::DeleteFile("none.dat")), platform::kFileNotFound);

  // A read-only file, as DOS's attribute made it, is neither deleted nor replaced.
  Put("MOONFLIP.USR", "kept");
  ::chmod("MOONFLIP.USR", 0444);
  EXPECT_EQ(platform::CodeOf(platform::DeleteFile("moonflip.usr")), platform::kAccessDenied);
  EXPECT_EQ(platform::CodeOf(WriteWholeFile("moonflip.usr", "new")), platform::kAccessDenied);
  EXPECT_EQ(Slurp("MOONFLIP.USR"), "kept");
  ::chmod("MOONFLIP.USR", 0644);
  EXPECT_EQ(platform::CodeOf(platform::DeleteFile("moonflip.usr")), platform::kOk);

  Put("CHAMPION.DAT", "x");
  EXPECT_EQ(platform::CodeOf(platform::DeleteFile("champion.dat")), platform::kOk);
  EXPECT_EQ(platform::CodeOf(platform::DeleteFile("champion.dat")), platform::kFileNotFound);
  EXPECT_THAT(Entries(), ElementsAre("SUB"));
}

// Whether a file can be replaced or deleted is told before either is tried, with the code and
// note that the change itself would meet, and without changing anything.
TEST_F(Files, ChangeableIsToldAsTheChangeWouldFail) {
  std::filesystem::create_directory("MOONFLIP.USR");
  Put("CHAMPION.DAT", "read-only");
  ::chmod("CHAMPION.DAT", 0444);
  Put("MOONFLIP.CFG", "settings");
  struct Case {
    const char* name;
    int code;
    const char* note;
  } cases[] = {
      {"moonflip.cfg", platform::kOk, ""},
      {"moonflip.tim", platform::kOk, ""},  // absent
      {"moonflip.usr", platform::kAccessDenied, "moonflip.usr: Is a directory"},
      {"champion.dat", platform::kAccessDenied, "champion.dat: read-only file"},
      {"nodir\\moonflip.dat", platform::kPathNotFound,
       "nodir\\moonflip.dat: No such file or directory"},
  };
  const std::set<std::string> before = Entries();
  for (const Case& c : cases) {
    platform::FileResult changeable = platform::CheckChangeable(c.name);
    EXPECT_EQ(platform::CodeOf(changeable), c.code) << c.name;
    EXPECT_EQ(fakes::NoteOf(changeable), c.note) << c.name;
  }
  EXPECT_EQ(Entries(), before);
  EXPECT_EQ(Slurp("MOONFLIP.CFG"), "settings");
  // What it said is what the changes meet.
  for (const Case& c : cases) {
    platform::FileResult written = WriteWholeFile(c.name, "x");
    EXPECT_EQ(platform::CodeOf(written), c.code) << c.name;
    EXPECT_EQ(fakes::NoteOf(written), c.note) << c.name;
  }
#ifndef _WIN32
  // POSIX: a FIFO of the name is not a file the programs change.
  ASSERT_EQ(::mkfifo("MOONFLIP.DAT", 0644), 0);
  platform::FileResult fifo = platform::CheckChangeable("moonflip.dat");
  EXPECT_EQ(platform::CodeOf(fifo), platform::kAccessDenied);
  EXPECT_EQ(fakes::NoteOf(fifo), "moonflip.dat: not an ordinary file");
#endif
}

#ifndef _WIN32
// POSIX: the write stopped by a file-size limit; Windows in windows_test.cpp.
// A write that fails half way (here the file-size limit stops it) keeps the old file and
// leaves no temporary behind.
TEST_F(Files, FailedWriteKeepsTheOldFile) {
  Put("MOONFLIP.DAT", "old standings");
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit {
      4096, 4096
    };
    ::setrlimit(RLIMIT_FSIZE, &limit);
    ::_exit(platform::CodeOf(WriteWholeFile("moonflip.dat", std::string(100000, 'n'))));
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), platform::kWriteError);
  EXPECT_EQ(Slurp("MOONFLIP.DAT"), "old standings");
  EXPECT_THAT(Entries(), ElementsAre("MOONFLIP.DAT"));
}
#endif

#ifndef _WIN32
// POSIX: the writer by fork, killed; Windows in windows_test.cpp.
// A reader sees the old file or the new one whole, never part of one, however the writer is
// interrupted: here a writer that keeps rewriting a large file is watched, then killed.
TEST_F(Files, ReaderNeverSeesAHalfWrittenFile) {
  const std::string a(3 << 20, 'a'), b(3 << 20, 'b');
  ASSERT_EQ(platform::CodeOf(WriteWholeFile("MOONFLIP.DAT", a)), platform::kOk);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    for (int i = 0;; ++i) {
      if (platform::CodeOf(WriteWholeFile("moonflip.dat", i % 2 ? a : b)) != platform::kOk)
        ::_exit(1);
    }
  }
  // The writer goes however this test ends.
  struct Reaper {
    pid_t pid;
    void Kill() {
      if (pid <= 0) return;
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
      pid = 0;
    }
    ~Reaper() { Kill(); }
  } reaper{child};
  int changes = 0;
  std::string last = a;
  for (int i = 0; i < 200; ++i) {
    FlatRead r = ReadAll("MOONFLIP.DAT");
    ASSERT_EQ(r.error, platform::kOk);
    ASSERT_TRUE(r.bytes == a || r.bytes == b) << "read " << r.bytes.size() << " mixed bytes";
    if (r.bytes != last) ++changes;
    last = std::move(r.bytes);
  }
  reaper.Kill();
  FlatRead after = ReadAll("MOONFLIP.DAT");
  EXPECT_TRUE(after.bytes == a || after.bytes == b);
  RecordProperty("changes_seen", changes);
}
#endif

}  // namespace
