#include "doorlayer/doorinfo.h"

#include <gtest/gtest.h>

namespace {

// Each code's names are seen on the sysop's system information (logon_test) and the control
// file's words read in settings_test; here what holds for every code.
TEST(DoorInfo, NamesFitTheirFieldsAndUnknownCodesHaveNone) {
  for (int code = 0; code < door::kBbsTypeCount; ++code) {
    EXPECT_LE(door::SoftwareName(static_cast<uint8_t>(code)).size(), 15u) << "code " << code;
  }
  EXPECT_EQ(door::SoftwareName(door::kBbsTypeCount), "");
  EXPECT_EQ(door::DropFileName(door::kBbsTypeCount, 1), "");
  EXPECT_EQ(door::DropFileName(200, 1), "");
}

TEST(DoorInfo, TextHelpers) {
  EXPECT_EQ(door::UpperCase("abz AZ {}`~ 1\x84"), "ABZ AZ {}`~ 1\x84");
  EXPECT_EQ(door::Cut("abcdef", 3), "abc");
  EXPECT_EQ(door::Cut("ab", 30), "ab");
  EXPECT_EQ(door::Cut(std::string(40, 'n'), door::kNameLength).size(), 30u);
}

}  // namespace
