#include "doorlayer/doorinfo.h"

#include <gtest/gtest.h>

namespace {

using door::DoorInfo;

TEST(DoorInfo, DefaultsBeforeTheControlFile) {
  DoorInfo info;
  EXPECT_EQ(info.bbsType, door::kLocalLogon);
  EXPECT_EQ(info.comPort, 1);
  EXPECT_EQ(info.nodeNumber, 1);
  EXPECT_EQ(info.maxTime, 999);
  EXPECT_TRUE(info.useFossil);
  EXPECT_TRUE(info.statusLineOn);
  EXPECT_TRUE(info.localColor);
  EXPECT_FALSE(info.localMode);
  EXPECT_FALSE(info.ansiOn);
  EXPECT_EQ(info.statusForeColor, 0);
  EXPECT_EQ(info.statusBackColor, 7);
  EXPECT_EQ(info.bbsName, "The Not-Yet-Named bbs");
  EXPECT_EQ(info.sysopFirstName, "TOBIAS");
  EXPECT_EQ(info.sysopLastName, "QUELL");
  EXPECT_EQ(info.doorTitle, "Your Door Name");
}

TEST(DoorInfo, NamesShownForEachCode) {
  struct Case {
    uint8_t code;
    std::string software, dropFile;
  };
  const Case cases[] = {
      {0, "Maint", "n/a"},
      {1, "Local", "n/a"},
      {2, "Sysop", "n/a"},
      {3, "QBBS", "DORINFO2.DEF"},
      {4, "PCBoard 12", "PCBOARD.SYS"},
      {5, "WWIV", "CHAIN.TXT"},
      {6, "n/a", ""},
      {7, "RBBS 16+", "DORINFO2.DEF"},
      {8, "Phoenix", "INFO.BBS"},
      {9, "Wildcat", "CALLINFO.BBS"},
      {10, "PCBoard 14", "PCBOARD.SYS"},
      {11, "DOORSYS", "DOOR.SYS"},
      {12, "Spitfire", "SFDOORS.DAT"},
      {13, "2am-bbs", "JUMPER.DAT"},
      {14, "DOOR32", "DOOR32.SYS"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(door::SoftwareName(c.code), c.software) << "code " << int(c.code);
    EXPECT_EQ(door::DropFileName(c.code, 2), c.dropFile) << "code " << int(c.code);
    EXPECT_LE(door::SoftwareName(c.code).size(), 15u);
  }
  EXPECT_EQ(door::DropFileName(door::kDorinfo, 12), "DORINFO12.DEF");
  EXPECT_EQ(door::DropFileName(door::kRbbs, 1), "DORINFO1.DEF");
  EXPECT_EQ(door::SoftwareName(15), "");
  EXPECT_EQ(door::DropFileName(200, 1), "");
}

TEST(DoorInfo, ControlFileWordsSelectTheirCodes) {
  struct Case {
    std::string word;
    uint8_t code;
  };
  const Case cases[] = {
      {"LOCAL", 1},   {"SYSOP", 2},   {"PCB12", 4},  {"WWIV", 5},     {"QUICK", 7},     {"RBBS", 7},
      {"PHOENIX", 8}, {"WILDCAT", 9}, {"PCB14", 10}, {"DOORSYS", 11}, {"SPITFIRE", 12}, {"2AM", 13},
      {"DOOR32", 14},
  };
  ASSERT_EQ(door::kBbsTypeWords.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(door::kBbsTypeWords[i].word, cases[i].word);
    EXPECT_EQ(door::kBbsTypeWords[i].code, cases[i].code) << cases[i].word;
  }
}

TEST(DoorInfo, TextHelpers) {
  EXPECT_EQ(door::UpperCase("abz AZ {}`~ 1\x84"), "ABZ AZ {}`~ 1\x84");
  EXPECT_EQ(door::Cut("abcdef", 3), "abc");
  EXPECT_EQ(door::Cut("ab", 30), "ab");
  EXPECT_EQ(door::Cut(std::string(40, 'n'), door::kNameLength).size(), 30u);
}

}  // namespace
