// Screen files: what reaches the caller, byte for byte, with the page prompt and the abort keys.
#include "doorlayer/showfile.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <filesystem>
#include <string>
#include <vector>

#include "doorlayer/console.h"
#include "doorlayer/door.h"
#include "fakes/fake_link.h"
#include "fakes/fake_pc.h"
#include "fakes/scratch_dir.h"
#include "platform/dos/files.h"

namespace {

const std::string kPrompt = "Continue,Stop,Non-stop ? ";
const std::string kBackspaces(26, '\b');
const std::string kGrey = "\x1b[0;37m";

// Lines first to last, each ended by CR LF.
std::string Lines(int first, int last) {
  std::string text;
  for (int n = first; n <= last; ++n) text += "line " + std::to_string(n) + "\r\n";
  return text;
}

// A remote caller with ANSI in a scratch directory that is the current directory.
class ShowFileTest : public ::testing::Test, public fakes::ScratchDir {
 protected:
  void SetUp() override {
    door.info.localMode = false;
    door.info.ansiOn = true;
    door.info.graphicsLevel = 3;
    door.info.statusLineOn = false;  // no status ticks or time test while the listing waits
    door.info.timeLeft = 60;
    fakes::ConnectFakeLine(door.link, line);
  }
  void Write(const std::string& name, const std::string& bytes) {
    ASSERT_EQ(platform::CodeOf(platform::WriteWholeFile(name, bytes)), platform::kOk);
  }
  // Shows the file and checks that the console switches came back as they were.
  void Show(const std::string& name) {
    door.console.pagePauseOn = true;
    door.console.localAnsi = false;
    door::ShowFile(door, name);
    EXPECT_TRUE(door.console.pagePauseOn);
    EXPECT_FALSE(door.console.localAnsi);
  }

  fakes::FakePc fake;
  door::Door door{fake.pc, {}};
  fakes::FakeLine line;
};

struct PageCase {
  int lines;
  std::string answer;  // typed by the sysop at the prompt (local keys come a moment later)
  std::string expected;
};

TEST_F(ShowFileTest, PagePromptAfterEvery23LineFeeds) {
  const std::vector<PageCase> cases = {
      {23, "", Lines(1, 23)},  // the end is noticed before the line count
      {24, "C", Lines(1, 23) + kPrompt + kBackspaces + Lines(24, 24)},
      {30, "C", Lines(1, 23) + kPrompt + kBackspaces + Lines(24, 30)},
      {30, "x", Lines(1, 23) + kPrompt + kBackspaces + Lines(24, 30)},
      {30, "s", Lines(1, 23) + kPrompt + kBackspaces},
      {30, "S", Lines(1, 23) + kPrompt + kBackspaces},
      {50, "n", Lines(1, 23) + kPrompt + kBackspaces + Lines(24, 50)},
      {50, "CN",
       Lines(1, 23) + kPrompt + kBackspaces + Lines(24, 46) + kPrompt + kBackspaces +
           Lines(47, 50)},
  };
  for (const PageCase& c : cases) {
    line.sent.clear();
    Write("PAGES.ASC", Lines(1, c.lines));
    for (size_t k = 0; k < c.answer.size(); ++k) {
      fake.keyboard.Type(c.answer.substr(k, 1), fake.clock.nowMs + 1000 * (k + 1));
    }
    Show("PAGES.ASC");
    EXPECT_EQ(line.sent, c.expected + kGrey) << c.lines << " lines, answer " << c.answer;
    EXPECT_TRUE(fake.keyboard.keys.empty());
  }
}

TEST_F(ShowFileTest, StopAnswerWipesThePromptOnTheLocalScreen) {
  Write("PAGES.ASC", Lines(1, 30));
  fake.keyboard.Type("S", 1000);
  Show("PAGES.ASC");
  const std::string row = fake.pc.screen.RowText(fake.pc.screen.CursorRow());
  EXPECT_EQ(row.find("Continue"), std::string::npos) << row;
}

TEST_F(ShowFileTest, CtrlZEndsTheFile) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""},
      {"\x1a"
       "hidden",
       ""},
      {"\x1b[2J\x1b[1;31mArt\r\n\x1a"
       "SAUCE00 record",
       "\x1b[2J\x1b[1;31mArt\r\n"},
  };
  for (const auto& [file, shown] : cases) {
    line.sent.clear();
    Write("ART.ANS", file);
    Show("ART.ANS");
    EXPECT_EQ(line.sent, shown + kGrey);
  }
}

TEST_F(ShowFileTest, LocalCopyGoesThroughTheAnsiInterpreter) {
  Write("ART.ANS", "\x1b[5;10HX");
  Show("ART.ANS");
  EXPECT_EQ(fake.pc.screen.At(10, 5).ch, 'X');
  EXPECT_EQ(fake.pc.screen.RowText(1).find('['), std::string::npos);
}

// A file that cannot be shown is one line: missing, a directory, or not an ordinary file (a FIFO
// that nobody writes would otherwise hold the door in the open; Windows has no FIFO in a
// directory, and its devices and pipes are the dos wing's tests').
TEST_F(ShowFileTest, MissingFileIsOneLine) {
  std::vector<std::string> names = {"MOONFLIP.ANS", "MFBOARD.ANS"};
  std::filesystem::create_directory("MFBOARD.ANS");
#ifndef _WIN32
  ASSERT_EQ(::mkfifo(Path("MFHIGH.ANS").c_str(), 0644), 0);
  names.push_back("MFHIGH.ANS");
#endif
  for (const std::string& name : names) {
    line.sent.clear();
    Show(name);
    EXPECT_EQ(line.sent, "File " + name + " missing - please inform sysop\r\n");
  }
}

// A file longer than any whole-file read is shown whole, read a piece at a time, and its Ctrl-Z
// still ends it wherever it falls.
TEST_F(ShowFileTest, LongFilesAreShownWhole) {
  std::string art;
  while (art.size() < 3 * platform::kMaxWholeFile)
    art += "\x1b[1;3" + std::to_string(art.size() % 8) + "m*";
  Write("BIG.ANS", art + "\x1a" + "hidden");
  Show("BIG.ANS");
  EXPECT_EQ(line.sent, art + kGrey);
}

struct KeyCase {
  std::string name;
  std::string remoteKeys;  // the caller's keys, there before the first character
  std::string localKeys;   // the sysop's keys, a second later
  std::string expected;
  std::vector<std::string> controls;  // what was done to the line meanwhile
};

TEST_F(ShowFileTest, PauseAndAbortKeys) {
  const std::string file = "\x1b[1;33m" + Lines(1, 30);
  const std::vector<KeyCase> cases = {
      {"Ctrl-K at once", "\x0b", "", "\r\n", {"purge"}},
      {"Ctrl-C at once", "\x03", "", "\r\n", {"purge"}},
      {"other keys are ignored",
       "abc",
       "C",
       file.substr(0, 7) + Lines(1, 23) + kPrompt + kBackspaces + Lines(24, 30) + kGrey,
       {}},
      // The key that ends a Ctrl-S pause is the interrupt key: Ctrl-C resumes by aborting.
      {"Ctrl-S then Ctrl-C", "\x13\x03", "", "\r\n", {"purge"}},
      // Ctrl-C at the prompt is just an answer; the next Ctrl-C aborts the rest of the file,
      // leaving the colour the file set.
      {"Ctrl-C after the prompt",
       "",
       "C\x03",
       file.substr(0, 7) + Lines(1, 23) + kPrompt + kBackspaces + "\r\n",
       {"purge"}},
  };
  for (const KeyCase& c : cases) {
    line.sent.clear();
    line.calls.clear();
    for (char k : c.remoteKeys) line.incoming.push_back(static_cast<uint8_t>(k));
    fake.keyboard.Type(c.localKeys, fake.clock.nowMs + 1000);
    Write("ART.ANS", file);
    Show("ART.ANS");
    EXPECT_EQ(line.sent, c.expected) << c.name;
    EXPECT_EQ(line.Controls(), c.controls) << c.name;
    EXPECT_TRUE(line.incoming.empty()) << c.name;
  }
}

TEST_F(ShowFileTest, SecondCtrlSPausesAgain) {
  // The caller's Ctrl-S is resumed by another Ctrl-S, which stays the interrupt key: before the
  // next character the listing waits again, here for the sysop's key a second later.
  Write("TEXT.ASC", "ab");
  line.incoming = {0x13, 0x13};
  fake.keyboard.Type("x", 1000);
  Show("TEXT.ASC");
  EXPECT_EQ(line.sent, "ab" + kGrey);
  EXPECT_TRUE(fake.keyboard.keys.empty());
  EXPECT_GE(fake.clock.nowMs, 1000);
}

// A caller who stops reading and then types: the listing, waiting for room, sees the key at
// once. An abort drops what waits and sends nothing more of the file; a pause holds the
// listing until the next key, which the sysop gives a second later.
TEST_F(ShowFileTest, KeysAreSeenWhileTheLineTakesNothing) {
  const std::string file = Lines(1, 2000);
  struct Case {
    const char* what;
    std::string keys;
    std::string sent;  // after the 100 bytes the line took
    std::vector<std::string> controls;
  };
  const Case cases[] = {
      {"Ctrl-K", "\x0b", "\r\n", {"purge"}},
      {"Ctrl-C", "\x03", "\r\n", {"purge"}},
      {"Ctrl-S, then Ctrl-C", "\x13\x03", "\r\n", {"purge"}},
  };
  for (const Case& c : cases) {
    line.sent.clear();
    line.calls.clear();
    line.takes = 100;
    line.whenStalled = c.keys;
    door.info.ansiOn = false;  // the file's own bytes only
    Write("LONG.DOC", file);
    Show("LONG.DOC");
    EXPECT_EQ(line.sent, file.substr(0, 100) + c.sent) << c.what;
    EXPECT_EQ(line.Controls(), c.controls) << c.what;
  }
}

// A line that takes nothing and a caller who types nothing: the listing gives the line its
// time, then goes on sending (the link decides whether the line is lost).
TEST_F(ShowFileTest, AStalledLineIsWaitedForABoundedTime) {
  line.takes = 0;
  Write("SHORT.DOC", "ab");
  Show("SHORT.DOC");
  EXPECT_EQ(line.sent, "ab" + kGrey);
  EXPECT_GE(fake.clock.nowMs, 30'000);
  EXPECT_LT(fake.clock.nowMs, 90'000);
}

}  // namespace
