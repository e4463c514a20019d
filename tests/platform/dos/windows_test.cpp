// The dos wing where Windows behaves otherwise than POSIX: DOS paths taken natively, devices
// and pipes, files held open by other programs, LockFileEx between processes, appends from
// several processes, and the shell started through CreateProcess. Second processes are this
// test program started again (fakes/child_process.h).
#ifdef _WIN32
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <windows.h>
#undef DeleteFile  // the system's macro for DeleteFileW; ours is platform::DeleteFile
// after windows.h
#include <shellapi.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

#include "dos_fixture.h"
#include "fakes/child_process.h"
#include "fakes/fake_pc.h"
#include "fakes/flat_results.h"
#include "fakes/scratch_dir.h"
#include "platform/dos/environment.h"
#include "platform/dos/filelock.h"
#include "platform/dos/files.h"
#include "platform/dos/logfile.h"
#include "platform/program.h"

namespace {

using platform::FindPath;
using platform::PathForWrite;
using platform::ReadWholeFile;
using platform::WriteWholeFile;
using testing::ElementsAre;

// Waits until the child has made the file (its sign that it got so far), or has ended.
bool AwaitFile(const fakes::Child& child, const std::string& name) {
  for (int i = 0; i < 3000; ++i) {
    if (std::filesystem::exists(name)) return true;
    if (!child.Running()) return std::filesystem::exists(name);
    ::Sleep(10);
  }
  return false;
}

void AwaitFileForever(const std::string& name) {
  while (!std::filesystem::exists(name)) ::Sleep(10);
}

std::string SelfPath() {
  wchar_t self[MAX_PATH] = {};
  ::GetModuleFileNameW(nullptr, self, MAX_PATH);
  return std::filesystem::path(self).string();
}

// --- the children's parts ---

// Holds MOONFLIP.DAT open as an editor would (others may read, nobody may replace or delete it)
// until RELEASE appears.
MOONFLIP_CHILD_PART(HoldOpen) {
  HANDLE h = ::CreateFileW(L"MOONFLIP.DAT", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return 2;
  fakes::ScratchDir::Put("HELD", "");
  AwaitFileForever("RELEASE");
  ::CloseHandle(h);
  return 0;
}

MOONFLIP_CHILD_PART(EndAtOnce) {
  return 0;
}

// Rewrites MOONFLIP.DAT with one big content and the other until STOP appears.
MOONFLIP_CHILD_PART(Rewrite) {
  const std::string a(3 << 20, 'a'), b(3 << 20, 'b');
  for (int i = 0; !std::filesystem::exists("STOP"); ++i) {
    if (platform::CodeOf(WriteWholeFile("moonflip.dat", i % 2 ? a : b)) != platform::kOk) return 1;
  }
  return 0;
}

// Says it is about to ask for the lock, takes it, and leaves its mark in LOG.
MOONFLIP_CHILD_PART(LockAndMark) {
  fakes::ScratchDir::Put("ASKING", "");
  platform::FileLock lock("moonflip.lck");
  if (!lock.Held()) return 1;
  return fakes::FailureOf(platform::AppendLine("LOG", "second")).empty() ? 0 : 1;
}

MOONFLIP_CHILD_PART(AppendLines) {
  const int writer = std::stoi(fakes::ChildArgument("MF_WRITER"));
  for (int n = 0; n < 300; ++n) {
    if (!fakes::FailureOf(platform::AppendLine("shared.log", dos_testing::WriterLine(writer, n)))
             .empty()) {
      return 1;
    }
  }
  return 0;
}

// The sysop's shell, as the door starts it: tells what it was given.
MOONFLIP_CHILD_PART(ShellReport) {
  int argc = 0;
  LocalFree(::CommandLineToArgvW(::GetCommandLineW(), &argc));
  std::string report = std::to_string(argc) + " " + fakes::ChildArgument("MF_MARK");
  // The caller's connection, inheritable in the door, must not have come along.
  HANDLE caller = reinterpret_cast<HANDLE>(
      static_cast<intptr_t>(std::stoll(fakes::ChildArgument("MF_CALLER_HANDLE"))));
  char bytes[16] = {};
  DWORD got = 0;
  DWORD avail = 0;
  bool callerHere = ::PeekNamedPipe(caller, nullptr, 0, nullptr, &avail, nullptr) &&
                    ::ReadFile(caller, bytes, sizeof bytes - 1, &got, nullptr) &&
                    std::string(bytes, got) == "ATH0\n";
  report += callerHere ? " caller:here" : " caller:gone";
  got = 0;
  char in[16] = {};
  ::ReadFile(::GetStdHandle(STD_INPUT_HANDLE), in, sizeof in - 1, &got, nullptr);
  report += " read:" + std::string(in, got) + "\n";
  fakes::ScratchDir::Put("out.txt", report);
  return 0;
}

// --- files ---

class WindowsFiles : public testing::Test, public fakes::ScratchDir {};

// DOS paths go to Windows as they are ("/" made "\"), the drive letter naming its drive; the
// file system finds every component without regard to case.
TEST_F(WindowsFiles, FindsDosNamesNatively) {
  Put("MOONFLIP.CFG", "cfg");
  Put("Door/Node1/DorInfo1.Def", "drop");
  struct Case {
    std::string dosName;
    std::optional<std::string> host;
  } cases[] = {
      {"moonflip.cfg", "moonflip.cfg"},
      {"DOOR/NODE1\\dorinfo1.def", "DOOR\\NODE1\\dorinfo1.def"},
      {Path() + "\\door\\node1", Path() + "\\door\\node1"},
      {"nothere.cfg", std::nullopt},
      {"nodir\\dorinfo1.def", std::nullopt},
      {"moonflip.cfg\\x", std::nullopt},
      {"*.cfg", std::nullopt},  // no wildcards
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FindPath(c.dosName), c.host) << c.dosName;
    EXPECT_EQ(platform::FileExists(c.dosName), c.host.has_value()) << c.dosName;
  }
  EXPECT_EQ(fakes::Flat(ReadWholeFile("door\\NODE1\\DORINFO1.DEF")).bytes, "drop");
}

// A new file gets its upper-case name; an existing one keeps the name it has through every
// replacement.
TEST_F(WindowsFiles, NewNamesAreUpperCaseAndOldNamesStay) {
  Put("Door/Moonflip.Dat", "old");
  EXPECT_EQ(PathForWrite("door\\new.dat"), "door\\NEW.DAT");
  EXPECT_EQ(PathForWrite("door\\MOONFLIP.DAT"), "door\\Moonflip.Dat");
  EXPECT_EQ(PathForWrite("missing\\new.dat"), std::nullopt);
  EXPECT_EQ(PathForWrite("door\\"), std::nullopt);
  ASSERT_EQ(platform::CodeOf(WriteWholeFile("DOOR\\MOONFLIP.DAT", "new")), platform::kOk);
  ASSERT_EQ(platform::CodeOf(WriteWholeFile("door\\top.dat", "t")), platform::kOk);
  EXPECT_THAT(Entries("Door"), ElementsAre("Moonflip.Dat", "TOP.DAT"));
  EXPECT_EQ(Slurp("Door/Moonflip.Dat"), "new");
}

// A device or a pipe of the name is refused as a file that cannot be opened, without blocking.
TEST_F(WindowsFiles, DevicesAndPipesAreNoFiles) {
  const std::string pipe = "\\\\.\\pipe\\moonflip-test-" + std::to_string(::GetCurrentProcessId());
  HANDLE server = ::CreateNamedPipeA(pipe.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE, 1, 0, 0,
                                     0, nullptr);
  ASSERT_NE(server, INVALID_HANDLE_VALUE);
  for (const std::string& name : {std::string("NUL"), pipe}) {
    platform::FileReader reader;
    platform::FileResult opened = reader.Open(name);
    EXPECT_EQ(platform::CodeOf(opened), platform::kAccessDenied) << name;
    EXPECT_EQ(fakes::NoteOf(opened), name + ": not an ordinary file");
  }
  ::CloseHandle(server);
}

// Another program that holds the file open and lets nobody replace it (as an editor may) makes
// the write fail with access denied, saying so, after a while of trying; the old file stays
// whole and no temporary is left. Once it lets go, the write goes through.
TEST_F(WindowsFiles, AFileHeldOpenByAnotherProgramIsNotReplaced) {
  Put("MOONFLIP.DAT", "old standings");
  fakes::Child holder = fakes::StartChild("HoldOpen");
  ASSERT_TRUE(AwaitFile(holder, "HELD"));
  platform::FileResult written = WriteWholeFile("moonflip.dat", "new standings");
  EXPECT_EQ(platform::CodeOf(written), platform::kAccessDenied);
  EXPECT_EQ(fakes::NoteOf(written), "moonflip.dat: Permission denied (in use by another program)");
  EXPECT_EQ(Slurp("MOONFLIP.DAT"), "old standings");
  EXPECT_THAT(Entries(), ElementsAre("HELD", "MOONFLIP.DAT"));
  EXPECT_EQ(platform::CodeOf(platform::DeleteFile("moonflip.dat")), platform::kAccessDenied);

  Put("RELEASE", "");
  EXPECT_EQ(holder.Wait(), 0);
  EXPECT_EQ(platform::CodeOf(WriteWholeFile("moonflip.dat", "new standings")), platform::kOk);
  EXPECT_EQ(Slurp("MOONFLIP.DAT"), "new standings");
}

// A temporary left by a writer of this machine that has ended is removed by the next write; a
// running writer's, another machine's and look-alikes stay.
TEST_F(WindowsFiles, WritesRemoveTemporariesOfDeadWriters) {
  wchar_t buffer[256] = {};
  DWORD size = 255;
  ASSERT_TRUE(::GetComputerNameExW(ComputerNameDnsHostname, buffer, &size));
  const std::string h = std::filesystem::path(std::wstring(buffer, size)).string();
  const std::string self = std::to_string(::GetCurrentProcessId());
  std::string d;
  {
    // A process id that no running process has: a writer that has ended.
    HANDLE probe = nullptr;
    for (DWORD pid = 40000; pid < 41000; pid += 4) {
      probe = ::OpenProcess(SYNCHRONIZE, FALSE, pid);
      if (probe == nullptr && ::GetLastError() == ERROR_INVALID_PARAMETER) {
        d = std::to_string(pid);
        break;
      }
      if (probe != nullptr) ::CloseHandle(probe);
    }
  }
  ASSERT_FALSE(d.empty());
  const std::string stale = ".MOONFLIP.DAT." + h + "." + d + ".0.tmp";
  const std::string kept[] = {
      ".MOONFLIP.DAT." + h + "." + self + ".0.tmp",     // this writer's own
      ".MOONFLIP.DAT." + h + "-other." + d + ".0.tmp",  // another machine's
      ".MOONFLIP.DAT." + h + "." + d + ".0.tmp.keep",   // not a temporary's name
      ".MOONFLIP.USR." + h + "." + d + ".0.tmp",        // another file's
  };
  Put(stale, "half");
  for (const std::string& name : kept) Put(name, "other");
  ASSERT_EQ(platform::CodeOf(WriteWholeFile("MOONFLIP.DAT", "1\r\n")), platform::kOk);
  std::set<std::string> expected(std::begin(kept), std::end(kept));
  expected.insert("MOONFLIP.DAT");
  EXPECT_EQ(Entries(), expected);
}

// A reader sees the old file or the new one whole while another process keeps replacing it,
// and its reads never stop the writer's replacements.
TEST_F(WindowsFiles, ReaderNeverSeesAHalfWrittenFile) {
  const std::string a(3 << 20, 'a'), b(3 << 20, 'b');
  ASSERT_EQ(platform::CodeOf(WriteWholeFile("MOONFLIP.DAT", a)), platform::kOk);
  fakes::Child writer = fakes::StartChild("Rewrite");
  int changes = 0;
  std::string last = a;
  for (int i = 0; i < 100; ++i) {
    fakes::FlatRead r;
    platform::FileReader reader;
    r.error = platform::CodeOf(reader.Open("MOONFLIP.DAT"));
    std::string piece;
    while (r.error == platform::kOk) {
      r.error = platform::CodeOf(reader.Read(piece, 1 << 16));
      if (piece.empty()) break;
      r.bytes += piece;
    }
    ASSERT_EQ(r.error, platform::kOk);
    ASSERT_TRUE(r.bytes == a || r.bytes == b) << "read " << r.bytes.size() << " mixed bytes";
    if (r.bytes != last) ++changes;
    last = std::move(r.bytes);
  }
  Put("STOP", "");
  EXPECT_EQ(writer.Wait(), 0) << "a replacement failed while the file was read";
  RecordProperty("changes_seen", changes);
}

// --- the lock ---

class WindowsFileLock : public testing::Test, public fakes::ScratchDir {};

// A second process waits for the lock until the first lets it go: its mark lands after the
// first one's, however long the first holds the lock.
TEST_F(WindowsFileLock, ASecondProcessWaitsForTheLock) {
  auto lock = std::make_unique<platform::FileLock>("MOONFLIP.LCK");
  ASSERT_TRUE(lock->Held());
  fakes::Child child = fakes::StartChild("LockAndMark");
  ASSERT_TRUE(AwaitFile(child, "ASKING"));
  ::Sleep(300);  // long enough for an unlocked child to have written
  EXPECT_TRUE(child.Running());
  ASSERT_EQ(fakes::FailureOf(platform::AppendLine("LOG", "first")), "");
  lock.reset();
  EXPECT_EQ(child.Wait(), 0);
  EXPECT_EQ(Slurp("LOG"), "first\nsecond\n");
  EXPECT_THAT(Entries(), ElementsAre("ASKING", "LOG", "MOONFLIP.LCK"));
}

// Two locks of one process on one file (in any case) do not keep each other out, and the lock
// goes with the last of them; what the holder keeps in the file reads back.
TEST_F(WindowsFileLock, LocksOfOneProcessShareTheLock) {
  std::optional<fakes::Child> child;
  {
    platform::FileLock first("moonflip.lck");
    {
      platform::FileLock second("MoonFlip.Lck");
      EXPECT_TRUE(second.Held());
      EXPECT_EQ(fakes::ErrnoOf(second.WriteContents("record\n", true)), 0);
    }
    EXPECT_EQ(first.ReadContents(), "record\n");
    EXPECT_EQ(fakes::ErrnoOf(first.WriteContents("kept", false)), 0);
    EXPECT_EQ(first.ReadContents(), "kept");
    child.emplace(fakes::StartChild("LockAndMark"));
    ASSERT_TRUE(AwaitFile(*child, "ASKING"));
    ::Sleep(200);
    EXPECT_TRUE(child->Running()) << "the first lock was let go with the second";
    ASSERT_EQ(fakes::FailureOf(platform::AppendLine("LOG", "first")), "");
  }
  EXPECT_EQ(child->Wait(), 0);
  EXPECT_EQ(Slurp("LOG"), "first\nsecond\n");
  EXPECT_EQ(Slurp("MOONFLIP.LCK"), "kept");
}

TEST_F(WindowsFileLock, ALockThatCannotBeTakenIsARunTimeError) {
  std::filesystem::create_directories("NODE1/MOONFLIP.LCK");
  for (const dos_testing::RefusedLock& c : dos_testing::kRefusedEverywhere) {
    try {
      platform::FileLock lock(c.name);
      ADD_FAILURE() << c.name << ": went ahead unlocked";
    } catch (const platform::HaltRequest& h) {
      EXPECT_EQ(h.exitCode, c.code) << c.name;
      EXPECT_EQ(h.note, c.note);
    }
  }
}

// --- the log file ---

class WindowsLogFile : public testing::Test, public fakes::ScratchDir {};

TEST_F(WindowsLogFile, AFileThatCannotTakeTheLineSaysWhyAndNothingWaits) {
  std::filesystem::create_directory("adir");
  for (const std::string path : {"adir", "missing\\dir\\x.log", ""}) {
    EXPECT_NE(fakes::FailureOf(platform::AppendLine(path, "line")), "") << path;
  }
  // A pipe whose server never reads: a line larger than the pipe holds cannot go at once.
  const std::string pipe = "\\\\.\\pipe\\moonflip-log-" + std::to_string(::GetCurrentProcessId());
  HANDLE server = ::CreateNamedPipeA(pipe.c_str(), PIPE_ACCESS_INBOUND, PIPE_TYPE_BYTE, 1, 4096,
                                     4096, 0, nullptr);
  ASSERT_NE(server, INVALID_HANDLE_VALUE);
  EXPECT_NE(fakes::FailureOf(platform::AppendLine(pipe, std::string(4 << 20, 'x'))), "");
  ::CloseHandle(server);
}

// The log's own name is never followed as a link (a reparse point): in a directory that others
// may write, one could point it anywhere and have the door create or fill a file there.
TEST_F(WindowsLogFile, ALinkAsTheLogsNameIsRefused) {
  std::filesystem::create_directory("elsewhere");
  // Wine answers that it made the link, and makes none.
  const bool made = ::CreateSymbolicLinkW(L"dangling.log", L"elsewhere\\new.log",
                                          SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE);
  const DWORD attributes = ::GetFileAttributesW(L"dangling.log");
  if (!made || attributes == INVALID_FILE_ATTRIBUTES ||
      (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    GTEST_SKIP() << "no symbolic link can be made here";
  }
  EXPECT_EQ(fakes::FailureOf(platform::AppendLine("dangling.log", "line")), "is a symbolic link");
  EXPECT_TRUE(std::filesystem::is_empty("elsewhere"));
}

// A disk that fills up in the middle of a line: what of it went is taken back, so that the next
// line, once there is room, starts a line of its own. The disk is a small file system that
// MF_SMALL_DISK names (a directory on it); the log's first line leaves the rest of its block
// free, a file takes every other block, and a long line fills that rest and no more. Under Wine,
// as root, with no other program of the prefix running (its server must see the mount):
//   unshare -m sh -c 'mount --make-rprivate / && mount -t tmpfs -o size=64k tmpfs /tmp/small &&
//     MF_SMALL_DISK="Z:\tmp\small" BUILD/wine-run BUILD/tests/platform_tests.exe
//     --gtest_filter=WindowsLogFile.ALineThatDoesNotFit*'
TEST_F(WindowsLogFile, ALineThatDoesNotFitLeavesNothingOfItselfBehind) {
  const std::string disk = fakes::ChildArgument("MF_SMALL_DISK");
  if (disk.empty()) GTEST_SKIP() << "MF_SMALL_DISK names no directory on a small file system";
  const std::string log = disk + "\\door.log", room = disk + "\\room";
  Put(log, "earlier\n");
  {
    std::ofstream fill(room, std::ios::binary);
    const std::string block(4096, 'r');
    while (fill.write(block.data(), block.size())) {
    }
  }
  EXPECT_NE(fakes::FailureOf(platform::AppendLine(log, std::string(64 * 1024, 'x'))), "");
  std::string got = Slurp(log);
  EXPECT_TRUE(got == "earlier\n") << got.size() << " bytes: " << got.substr(0, 40);
  ASSERT_TRUE(std::filesystem::remove(room));
  EXPECT_EQ(fakes::FailureOf(platform::AppendLine(log, "next")), "");
  got = Slurp(log);
  EXPECT_TRUE(got == "earlier\nnext\n") << got.size() << " bytes: " << got.substr(0, 40);
  std::filesystem::remove(log);
}

// Several processes appending at once: every line arrives whole, none is lost, and each
// writer's lines keep their order.
TEST_F(WindowsLogFile, ManyWritersAtOnceNeverMixTheirLines) {
  constexpr int kWriters = 4, kLines = 300;
  std::vector<fakes::Child> children;
  for (int w = 0; w < kWriters; ++w) {
    children.push_back(fakes::StartChild("AppendLines", {{"MF_WRITER", std::to_string(w)}}));
  }
  for (fakes::Child& child : children) EXPECT_EQ(child.Wait(), 0);
  dos_testing::ExpectWritersLinesWhole(Slurp("shared.log"), kWriters, kLines);
}

// --- the environment and the shell ---

TEST(WindowsEnvironment, GetEnvSeesSetAndUnsetVariables) {
  ASSERT_EQ(::_putenv_s("MF_TEST_VAR", "C:\\WINDOWS\\SYSTEM32\\CMD.EXE"), 0);
  EXPECT_EQ(platform::GetEnv("MF_TEST_VAR"), "C:\\WINDOWS\\SYSTEM32\\CMD.EXE");
  ASSERT_EQ(::_putenv_s("MF_TEST_VAR", ""), 0);  // an empty value removes it
  EXPECT_EQ(platform::GetEnv("MF_TEST_VAR"), std::nullopt);
}

class WindowsExecute : public testing::Test, public fakes::ScratchDir {};

// The program gets no arguments and the door's environment; its input is not the door's
// standard input, and the caller's connection (an inheritable handle in the door) does not
// reach it.
TEST_F(WindowsExecute, RunsTheProgramWithTheEnvironmentButNotTheCallersLine) {
  SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  ASSERT_TRUE(::CreatePipe(&readEnd, &writeEnd, &inheritable, 0));
  DWORD written = 0;
  ASSERT_TRUE(::WriteFile(writeEnd, "ATH0\n", 5, &written, nullptr));
  HANDLE savedInput = ::GetStdHandle(STD_INPUT_HANDLE);
  ::SetStdHandle(STD_INPUT_HANDLE, readEnd);
  ::SetEnvironmentVariableA("MF_MARK", "from the door");
  ::SetEnvironmentVariableA("MF_CALLER_HANDLE",
                            std::to_string(reinterpret_cast<intptr_t>(readEnd)).c_str());
  ::SetEnvironmentVariableA(fakes::kChildPartVariable, "ShellReport");

  fakes::FakePc f;
  bool started = platform::Execute(f.pc, SelfPath());

  ::SetEnvironmentVariableA(fakes::kChildPartVariable, nullptr);
  ::SetEnvironmentVariableA("MF_MARK", nullptr);
  ::SetEnvironmentVariableA("MF_CALLER_HANDLE", nullptr);
  ::SetStdHandle(STD_INPUT_HANDLE, savedInput);
  ::CloseHandle(readEnd);
  ::CloseHandle(writeEnd);
  EXPECT_TRUE(started);
  EXPECT_EQ(Slurp("out.txt"), "1 from the door caller:gone read:\n");
}

TEST_F(WindowsExecute, TheTerminalIsHandedOverAndTakenBackEvenWhenNothingStarts) {
  fakes::FakePc machine(fakes::Sysop::kRecordingDisplay);
  platform::Pc& pc = machine.pc;
  ::SetEnvironmentVariableA(fakes::kChildPartVariable, "EndAtOnce");
  EXPECT_TRUE(platform::Execute(pc, SelfPath()));
  ::SetEnvironmentVariableA(fakes::kChildPartVariable, nullptr);

  Put("PLAIN.TXT", "not a program");
  std::filesystem::create_directory("DIR");
  EXPECT_FALSE(platform::Execute(pc, Path() + "\\none.exe"));
  EXPECT_FALSE(platform::Execute(pc, Path() + "\\PLAIN.TXT"));
  EXPECT_FALSE(platform::Execute(pc, Path() + "\\DIR"));
  EXPECT_FALSE(platform::Execute(pc, ""));
  std::vector<std::string> once = {"render", "suspend", "resume"};
  std::vector<std::string> expected;
  for (int i = 0; i < 5; ++i) expected.insert(expected.end(), once.begin(), once.end());
  EXPECT_EQ(machine.display.log, expected);
}

}  // namespace
#endif
