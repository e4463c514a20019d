#include "platform/dos/textfile.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using platform::TextReader;

// A number read from the start of the data, and the text of the line that follows it (which
// shows that the rest of the number's line was skipped).
TEST(TextReader, NumbersFollowTheDataFileRule) {
  struct Case {
    std::string data;
    bool ok;
    int32_t value;
    std::string next;
  } cases[] = {
      {"25 and a word\r\nNEXT\r\n", true, 25, "NEXT"},
      {" \t\r\n\r\n  -7\r\nNEXT", true, -7, "NEXT"},  // blanks and empty lines skipped
      {"+12\nNEXT", true, 12, "NEXT"},                // LF alone
      {"12\rNEXT", true, 12, "NEXT"},                 // CR alone
      {"12\tjunk\r\nNEXT", true, 12, "NEXT"},
      {"007\r\n", true, 7, ""},
      {"2147483647\r\n", true, 2147483647, ""},
      {"-2147483648\r\n", true, INT32_MIN, ""},
      {"2147483648\r\n", false, 0, ""},
      {"-2147483649\r\n", false, 0, ""},
      {"99999999999999999999\r\n", false, 0, ""},
      {"x25\r\n", false, 0, ""},
      {"25x\r\n", false, 0, ""},
      {"2,5\r\n", false, 0, ""},
      {"-\r\n", false, 0, ""},
      {"+-3\r\n", false, 0, ""},
      {"$19\r\n", false, 0, ""},  // no hexadecimal in data files
      {"\xb0"
       "5\r\n",
       false, 0, ""},     // a byte above 127 is part of the run
      {"", true, 0, ""},  // end of file reads 0
      {"\r\n \r\n", true, 0, ""},
      {"\x1a"
       "25\r\n",
       true, 0, ""},  // Ctrl-Z ends the file
      {"7\x1a"
       "8\r\nNEXT",
       true, 7, ""},  // even inside a run
  };
  for (const Case& c : cases) {
    TextReader reader(c.data);
    int32_t value = -1;
    EXPECT_EQ(reader.ReadNumber(value), c.ok) << testing::PrintToString(c.data);
    if (c.ok) {
      EXPECT_EQ(value, c.value) << testing::PrintToString(c.data);
      EXPECT_EQ(reader.ReadText(30), c.next) << testing::PrintToString(c.data);
    }
  }
}

TEST(TextReader, ReadsAFileOfNumbersAndTexts) {
  TextReader reader(
      platform::DosLines({"Fred Smith and a name far too long to keep", "3", "MON", "-250"}) +
      "\x1a"
      "hidden\r\n");
  int32_t games = 0, balance = 0, missing = -1;
  EXPECT_EQ(reader.ReadText(30), "Fred Smith and a name far too ");
  EXPECT_TRUE(reader.ReadNumber(games));
  EXPECT_EQ(reader.ReadText(3), "MON");
  EXPECT_TRUE(reader.ReadNumber(balance));
  EXPECT_TRUE(reader.AtEnd());
  EXPECT_EQ(reader.ReadText(30), "");
  EXPECT_TRUE(reader.ReadNumber(missing));
  EXPECT_EQ(games, 3);
  EXPECT_EQ(balance, -250);
  EXPECT_EQ(missing, 0);
}

TEST(TextReader, TextCutToItsLengthSkipsTheRestOfTheLine) {
  TextReader reader("Tuesday\r\n\r\nWed\nX");
  EXPECT_FALSE(reader.AtEnd());
  EXPECT_EQ(reader.ReadText(3), "Tue");
  EXPECT_EQ(reader.ReadText(3), "");  // the empty line
  EXPECT_EQ(reader.ReadText(3), "Wed");
  EXPECT_EQ(reader.ReadText(3), "X");  // a last line without a line end
  EXPECT_TRUE(reader.AtEnd());
  EXPECT_EQ(reader.ReadText(3), "");
}

TEST(TextReader, LinesEndInCrLfLfOrCr) {
  std::string longLine(300, 'k');
  TextReader reader("one\r\ntwo\nthree\rfour\n\rsix\r\r\n" + longLine +
                    "\r\nlast\x1a"
                    "gone");
  std::vector<std::string> lines;
  while (!reader.AtEnd()) lines.push_back(reader.ReadLine());
  EXPECT_THAT(lines, testing::ElementsAre("one", "two", "three", "four", "", "six", "",
                                          std::string(255, 'k'), "last"));
  EXPECT_EQ(reader.ReadLine(), "");
}

TEST(DosLines, EndsEveryLineInCrLf) {
  EXPECT_EQ(platform::DosLines({"BBSTYPE 1", "", "COMPORT 2"}), "BBSTYPE 1\r\n\r\nCOMPORT 2\r\n");
  EXPECT_EQ(platform::DosLines({}), "");
}

}  // namespace
