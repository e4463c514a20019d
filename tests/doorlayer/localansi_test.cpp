#include "doorlayer/localansi.h"
#include "doorlayer/music.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "fakes/fake_pc.h"

namespace {

using ::testing::ElementsAre;

// The interpreter on a window of 20 columns by 6 rows at the screen's top left.
class LocalAnsiTest : public ::testing::Test {
 protected:
  LocalAnsiTest() { screen().SetWindow(1, 1, 20, 6); }
  platform::TextScreen& screen() { return f.pc.screen; }
  void Put(std::string_view text) { ansi.Put(f.pc, text); }
  std::pair<int, int> Cursor() { return {screen().WindowColumn(), screen().WindowRow()}; }
  std::string Row(int row) { return screen().RowText(row).substr(0, 20); }

  fakes::FakePc f;
  door::LocalAnsi ansi;
};

TEST_F(LocalAnsiTest, CursorMoves) {
  struct Case {
    std::string input;
    std::pair<int, int> cursor;  // column, row
  };
  const Case cases[] = {
      {"\x1b[3;5H", {5, 3}},
      {"\x1b[3;5H\x1b[H", {1, 1}},
      {"\x1b[;7f", {7, 1}},
      {"\x1b[4f", {1, 4}},
      {"\x1b[0;0H", {1, 1}},
      {"\x1b[3;5H\x1b[2A", {5, 1}},
      {"\x1b[3;5H\x1b[A", {5, 2}},
      {"\x1b[3;5H\x1b[3A", {5, 3}},  // would leave the top: ignored whole
      {"\x1b[3;5H\x1b[3B", {5, 6}},
      {"\x1b[3;5H\x1b[4B", {5, 3}},  // past the bottom
      {"\x1b[3;5H\x1b[10C", {15, 3}},
      {"\x1b[3;5H\x1b[16C", {5, 3}},  // past the right edge
      {"\x1b[3;5H\x1b[4D", {1, 3}},
      {"\x1b[3;5H\x1b[5D", {5, 3}},
      {"\x1b[3;5H\x1b[7;30H", {5, 3}},  // a position outside the window leaves the cursor
      {"\x1b[2;4H\x1b[s\x1b[5;9H\x1b[u", {4, 2}},
      {"ab\x1b[3;3\rc", {4, 1}},  // CR ends the sequence; nothing moves
  };
  for (const Case& c : cases) {
    fakes::FakePc pc;
    pc.pc.screen.SetWindow(1, 1, 20, 6);
    door::LocalAnsi a;
    a.Put(pc.pc, c.input);
    EXPECT_EQ(std::make_pair(pc.pc.screen.WindowColumn(), pc.pc.screen.WindowRow()), c.cursor)
        << ::testing::PrintToString(c.input);
  }
}

TEST_F(LocalAnsiTest, SgrColoursInAnsiOrder) {
  struct Case {
    std::string sgr;
    uint8_t attr;
  };
  const Case cases[] = {
      {"\x1b[31m", 0x04},          {"\x1b[32m", 0x02},
      {"\x1b[33m", 0x06},          {"\x1b[34m", 0x01},
      {"\x1b[35m", 0x05},          {"\x1b[36m", 0x03},
      {"\x1b[37m", 0x07},          {"\x1b[30m", 0x00},
      {"\x1b[1;31;44m", 0x1C},     {"\x1b[5;46m", 0xB7},
      {"\x1b[1;33m\x1b[0m", 0x07}, {"\x1b[1;41m\x1b[m", 0x07},  // an empty parameter is 0
      {"\x1b[43;1;37m", 0x6F},     {"\x1b[99;31m", 0x04},
  };
  for (const Case& c : cases) {
    fakes::FakePc pc;
    door::LocalAnsi a;
    a.Put(pc.pc, c.sgr + "X");
    EXPECT_EQ(pc.pc.screen.At(1, 1).attr, c.attr) << ::testing::PrintToString(c.sgr);
    EXPECT_EQ(pc.pc.screen.At(1, 1).ch, 'X');
  }
}

TEST_F(LocalAnsiTest, ClearingTheScreenAndTheLine) {
  Put("hello\r\nworld");
  Put("\x1b[J");  // only ED 2 clears
  EXPECT_EQ(Row(1).substr(0, 5), "hello");
  Put("\x1b[2J");
  EXPECT_EQ(Row(1), std::string(20, ' '));
  EXPECT_EQ(Row(2), std::string(20, ' '));
  EXPECT_EQ(Cursor(), std::make_pair(1, 1));

  Put("abcdef\x1b[1;3H\x1b[K");
  EXPECT_EQ(Row(1), "ab" + std::string(18, ' '));
  Put("\x1b[1;1H\x1b[k");
  EXPECT_EQ(Row(1), std::string(20, ' '));

  Put("xyz\x1b[2m");  // SGR 2 clears too
  EXPECT_EQ(Row(1), std::string(20, ' '));
  Put("xyz\x0c");  // and FF outside a sequence
  EXPECT_EQ(Row(1), std::string(20, ' '));
  EXPECT_EQ(Cursor(), std::make_pair(1, 1));
  // The status row below the window is never touched.
  EXPECT_EQ(screen().At(1, 7).ch, ' ');
}

TEST_F(LocalAnsiTest, TabsStopWhereTheColumnIsAMultipleOf8) {
  Put("a\tb\r\n1234567\tX\r\n\tY");
  EXPECT_EQ(Row(1), "a      b" + std::string(12, ' '));
  EXPECT_EQ(screen().At(16, 2).ch, 'X');
  EXPECT_EQ(screen().At(8, 3).ch, 'Y');
}

TEST_F(LocalAnsiTest, LoneEscapeIsShownAndOtherTextIsPlain) {
  Put("\x1b"
      "A\x1b\x1b[2C!");
  EXPECT_EQ(screen().At(1, 1).ch, 27);
  EXPECT_EQ(screen().At(2, 1).ch, 'A');
  EXPECT_EQ(screen().At(3, 1).ch, 27);  // the first ESC of the pair
  EXPECT_EQ(screen().At(4, 1).ch, ' ');
  EXPECT_EQ(screen().At(6, 1).ch, '!');
  // Unhandled finals are swallowed without effect.
  Put("\x1b[5Zq");
  EXPECT_EQ(screen().At(7, 1).ch, 'q');
}

TEST_F(LocalAnsiTest, MusicStringIsPlayedNotShown) {
  Put("\x1b[MT200L8CDE#\x0eX");
  EXPECT_EQ(screen().At(1, 1).ch, 'X');
  EXPECT_EQ(Row(1).substr(1), std::string(19, ' '));
  EXPECT_THAT(f.speaker.tones, ElementsAre(523, 0, 587, 0, 698, 0, 0));
}

TEST_F(LocalAnsiTest, OpeningMIsPartOfTheMusicString) {
  struct Case {
    std::string sequence;
    std::vector<int> tones;
  };
  const Case cases[] = {
      {"\x1b[MFO3A\x0e", {440, 0, 0}},  // MF: play mode, not a note F
      {"\x1b[MBO3A\x0e", {440, 0, 0}},
  };
  for (const Case& c : cases) {
    fakes::FakePc pc;
    door::LocalAnsi a;
    a.Put(pc.pc, c.sequence);
    EXPECT_EQ(pc.speaker.tones, c.tones) << ::testing::PrintToString(c.sequence);
  }
}

TEST_F(LocalAnsiTest, MusicBrokenByCarriageReturnIsNotPlayed) {
  Put("\x1b[MCDE\rZ");
  EXPECT_TRUE(f.speaker.tones.empty());
  EXPECT_EQ(screen().At(1, 1).ch, 'Z');
}

TEST(PlayMusic, NotesOctavesAndCommands) {
  struct Case {
    std::string music;
    std::vector<int> tones;  // 0 for each NoSound
  };
  const Case cases[] = {
      {"O3A", {440, 0, 0}},
      {"o3a", {440, 0, 0}},
      {"A", {880, 0, 0}},  // octave 4 at first
      {"O3A#B-C+", {466, 0, 466, 0, 277, 0, 0}},
      {"O3<A>>A", {220, 0, 880, 0, 0}},
      {"N46N0N85", {440, 0, 0}},  // N0 is a rest, N85 is no note
      {"O3A4.P8A", {440, 0, 440, 0, 0}},
      {"MLO3AMSAMNAMFA", {440, 0, 440, 0, 440, 0, 440, 0, 0}},
      {"O9O3A", {440, 0, 0}},             // an octave out of range is ignored
      {"O0C-O6B+", {33, 0, 3951, 0, 0}},  // clamped to the lowest and highest notes
      {"QZ!? 12", {0}},
      {"L99999999999999999999O3AT", {440, 0, 0}},
      {"O3AT1A", {440, 0, 440, 0, 0}},
  };
  for (const Case& c : cases) {
    fakes::FakePc f;
    door::PlayMusic(f.pc, c.music);
    EXPECT_EQ(f.speaker.tones, c.tones) << c.music;
  }
}

}  // namespace
