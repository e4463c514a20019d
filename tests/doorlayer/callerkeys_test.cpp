#include "doorlayer/callerkeys.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using door::CallerKeyDecoder;

// What the decoder makes of the keys, "|" standing for the wait for the rest passing: each key
// as its code, "+" a key still awaited (with "*" when it is waited for without limit), "-" a
// sequence dropped, and "then N" a key behind an ESC for the next call.
std::string Decoded(const std::string& keys) {
  CallerKeyDecoder d;
  std::string said;
  for (char c : keys) {
    CallerKeyDecoder::Result r = c == '|' ? d.Expire() : d.Feed(static_cast<uint8_t>(c));
    switch (r.status) {
      case CallerKeyDecoder::Status::kNeedMore:
        said += d.RestWaitMs() == CallerKeyDecoder::kNoLimit ? "+* " : "+ ";
        break;
      case CallerKeyDecoder::Status::kNone:
        said += "- ";
        break;
      case CallerKeyDecoder::Status::kKey:
        said += std::to_string(r.key) + (r.next ? " then " + std::to_string(r.next) : "") + " ";
        break;
    }
  }
  return said;
}

TEST(CallerKeyDecoder, Table) {
  struct Case {
    std::string keys;
    std::string decoded;
  };
  const Case cases[] = {
      {"a", "97 "},
      {"\x1b|", "+ 27 "},     // nothing behind ESC: the ESC key
      {"\x1b[A", "+ +* 5 "},  // up is Ctrl-E, the letter waited for
      {"\x1b[B\x1b[C\x1b[D", "+ +* 24 + +* 4 + +* 19 "},
      {"\x1b[2C", "+ +* + 4 "},       // a digit before the letter
      {"\x1b[2|", "+ +* + - "},       // a digit and nothing behind it
      {"\x1b[Z", "+ +* - "},          // not a cursor key: dropped whole
      {"\x1b[0A", "+ +* - 65 "},      // 0 ends it unknown: the A is a key
      {"\x1bx", "+ 27 then 120 "},    // x is the next key
      {"\x1b\x1b", "+ 27 then 27 "},  // the second ESC too, not decoded
      {"\x1b\x0e", "+ 27 "},          // a Ctrl-N behind ESC is swallowed
      {"\x1b\x01", "+ 27 "},          // so is a Ctrl-A
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Decoded(c.keys), c.decoded) << ::testing::PrintToString(c.keys);
  }
}

}  // namespace
