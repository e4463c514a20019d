// A remote caller who sends nothing but random bytes for a whole visit: whatever arrives (escape
// sequences, NULs, Ctrl-S, Ctrl-K, stacked lines, huge numbers), the door never crashes or hangs,
// and the visit ends the way a door's visit ends, with exit code 0 and readable files.
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>

#include "doorlayer/door.h"
#include "fakes/fake_link.h"
#include "fakes/fake_pc.h"
#include "fakes/scratch_dir.h"
#include "game/menu.h"
#include "platform/dos/textfile.h"
#include "platform/program.h"

namespace {

constexpr const char* kDoorSys =
    "COM1:\r\n19200\r\n8\r\n1\r\n19200\r\nY\r\nY\r\nY\r\nY\r\nMary Ann Smith\r\n"
    "Springfield, IL\r\n555\r\n555\r\nSECRET\r\n110\r\n42\r\n01/15/93\r\n3540\r\n5\r\nGR\r\n";

// Runs one visit with the caller's bytes (the caller has five minutes and never quits): every
// byte is read and the time limit ends the visit. Returns the exit code, nothing if it returned.
std::optional<int> Visit(const std::string& callerBytes) {
  fakes::ScratchDir dir;
  dir.Put("MOONFLIP.CTL", "BBSTYPE DOORSYS\r\nSTATUS ON\r\n");
  dir.Put("MOONFLIP.CFG", "500\r\n3\r\n5\r\n50\r\n1000\r\n");
  dir.Put("DOOR.SYS", kDoorSys);
  fakes::FakePc fake;
  fakes::FakeLine line;
  for (char c : callerBytes) line.incoming.push_back(static_cast<uint8_t>(c));
  door::Door door(fake.pc, {"1"});
  fakes::ConnectFakeLine(door.link, line);
  const std::optional<int> code = fakes::HaltCodeOf([&] { game::RunDoor(door); });
  fake.pc.exitSteps.Run();
  EXPECT_TRUE(line.incoming.empty()) << "the door stopped reading";
  EXPECT_NE(line.sent.find("(*** Time limit exceeded ***)"), std::string::npos);
  // Whatever was committed is whole: ten entries of a name and a number.
  if (dir.Exists("MOONFLIP.DAT")) {
    platform::TextReader top(dir.Slurp("MOONFLIP.DAT"));
    for (int i = 0; i < 10; ++i) {
      EXPECT_FALSE(top.ReadText(30).empty()) << "entry " << i;
      int32_t score = 0;
      EXPECT_TRUE(top.ReadNumber(score)) << "entry " << i;
    }
  }
  return code;
}

TEST(CallerGarbage, AVisitOfRandomBytesEndsWithCodeZero) {
  for (unsigned seed = 1; seed <= 12; ++seed) {
    std::mt19937 random(seed);
    std::string bytes;
    for (int i = 0; i < 4000; ++i) {
      char c = static_cast<char>(random() & 0xFF);
      bytes.push_back(c == 'q' || c == 'Q' ? 'x' : c);  // no quitting: the visit runs out of time
    }
    EXPECT_EQ(Visit(bytes), 0) << "seed " << seed;
  }
}

TEST(CallerGarbage, PlayLikeKeysInRandomOrderEndWithCodeZero) {
  // Bytes a caller plausibly types, mixed at random: menu keys, cards, bets, stacking, escapes.
  // No Q: the visit goes on until the caller's five minutes are up.
  const std::string alphabet = "PpSsIiCcRr123yYnN\r\r\r;;9999990-$1F\x1b[A\x13\x0b\x03\x08 ";
  for (unsigned seed = 1; seed <= 12; ++seed) {
    std::mt19937 random(seed);
    std::string bytes;
    for (int i = 0; i < 3000; ++i) bytes.push_back(alphabet[random() % alphabet.size()]);
    EXPECT_EQ(Visit(bytes), 0) << "seed " << seed;
  }
}

}  // namespace
