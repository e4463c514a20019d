/*
 * Checks the decoder that turns a terminal's byte stream into BIOS key codes. Bytes go in one at a
 * time, and the decoder holds an unfinished escape sequence or UTF-8 character until a later byte
 * settles it or Expire stands in for the time-out. The table and the ALT letters look only at the
 * codes that come out of a whole string. The last case looks at the status given for each byte and
 * at whether anything is pending.
 */
#include "platform/terminal/keydecoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using platform::KeyDecoder;
using Status = KeyDecoder::Status;

// Feeds the bytes one at a time, then lets the time-out pass when asked; returns every code.
std::vector<int> Decode(const std::string& bytes, bool timeOut = false) {
  // A new decoder for each string, so a sequence left unfinished in one case cannot swallow the
  // start of the next.
  KeyDecoder decoder;
  std::vector<int> codes;
  // Collects codes from complete results only. Bytes still waiting and bytes dropped both add
  // nothing, so this helper cannot tell them apart.
  auto take = [&](const KeyDecoder::Result& r) {
    if (r.status == Status::kComplete)
      for (int i = 0; i < r.count; ++i) codes.push_back(r.codes[static_cast<size_t>(i)]);
  };
  // The cast keeps bytes from 80h up positive where char is signed.
  for (char c : bytes) take(decoder.Feed(static_cast<uint8_t>(c)));
  // Expires once, after the last byte. This separates a lone ESC, which then gives 27, from the
  // same byte still pending, which gives nothing.
  if (timeOut) take(decoder.Expire());
  return codes;
}

struct Case {
  const char* what;
  std::string bytes;
  std::vector<int> codes;
  bool timeOut = false;
};

TEST(KeyDecoder, Sequences) {
  // Some literals are split after an escape because a hex escape takes every hex digit that
  // follows: ESC and then 1c in one literal would be read as a single escape. NUL is built with a
  // count because a string made from a literal ends at the first zero byte. Rows for dropped input
  // often end in an ordinary letter, which must come through to show that the decoder has
  // recovered.
  const Case cases[] = {
      {"up", "\x1b[A", {0, 72}},
      {"down", "\x1b[B", {0, 80}},
      {"right", "\x1b[C", {0, 77}},
      {"left", "\x1b[D", {0, 75}},
      {"up, application mode", "\x1bOA", {0, 72}},
      {"down, application mode", "\x1bOB", {0, 80}},
      {"right, application mode", "\x1bOC", {0, 77}},
      {"left, application mode", "\x1bOD", {0, 75}},
      {"CTRL-up", "\x1b[1;5A", {0, 72}},
      {"SHIFT-left", "\x1b[1;2D", {0, 75}},
      {"Home", "\x1b[H", {0, 71}},
      {"End", "\x1b[F", {0, 79}},
      {"Home, application mode", "\x1bOH", {0, 71}},
      {"End, application mode", "\x1bOF", {0, 79}},
      {"Home 1~", "\x1b[1~", {0, 71}},
      {"End 4~", "\x1b[4~", {0, 79}},
      {"Home 7~", "\x1b[7~", {0, 71}},
      {"End 8~", "\x1b[8~", {0, 79}},
      {"Ins", "\x1b[2~", {0, 82}},
      {"Del", "\x1b[3~", {0, 83}},
      {"PgUp", "\x1b[5~", {0, 73}},
      {"PgDn", "\x1b[6~", {0, 81}},
      {"CTRL-PgDn", "\x1b[6;5~", {0, 81}},
      {"F1 SS3", "\x1bOP", {0, 59}},
      {"F2 SS3", "\x1bOQ", {0, 60}},
      {"F3 SS3", "\x1bOR", {0, 61}},
      {"F4 SS3", "\x1bOS", {0, 62}},
      {"F1 11~", "\x1b[11~", {0, 59}},
      {"F2 12~", "\x1b[12~", {0, 60}},
      {"F3 13~", "\x1b[13~", {0, 61}},
      {"F4 14~", "\x1b[14~", {0, 62}},
      {"SHIFT-F1", "\x1b[1;2P", {0, 59}},
      {"F1 Linux console", "\x1b[[A", {0, 59}},
      {"F5 Linux console", "\x1b[[E", {0, 63}},
      {"F5", "\x1b[15~", {0, 63}},
      {"F6", "\x1b[17~", {0, 64}},
      {"F7", "\x1b[18~", {0, 65}},
      {"F8", "\x1b[19~", {0, 66}},
      {"F9", "\x1b[20~", {0, 67}},
      {"F10", "\x1b[21~", {0, 68}},
      {"two keys back to back", "\x1b[A\x1b[B", {0, 72, 0, 80}},
      {"ALT-x", "\x1bx", {0, 0x2D}},
      {"ALT-X", "\x1bX", {0, 0x2D}},
      {"ALT-SHIFT-O, alone", "\x1bO", {0, 0x18}, true},
      {"lone ESC after the time-out", "\x1b", {27}, true},
      {"ESC still pending", "\x1b", {}},
      {"ESC ESC", "\x1b\x1b", {27, 27}, true},
      {"unknown CSI dropped whole", "\x1b[Za", {'a'}},
      {"unassigned number dropped", "\x1b[16~b", {'b'}},
      {"status report dropped", "\x1b[?1;2cb", {'b'}},
      {"ALT with a digit dropped",
       "\x1b"
       "1c",
       {'c'}},
      {"unfinished CSI dropped at the time-out", "\x1b[", {}, true},
      {"an over-long sequence is eaten to its end", "\x1b[" + std::string(40, '1') + "Ab", {'b'}},
      {"a control byte cuts a sequence short", "\x1b[1\r", {13}},
      {"DEL is BS", "\x7f", {8}},
      {"Enter in raw mode", "\r", {13}},
      {"CTRL-C is a key", "\x03", {3}},
      {"NUL is CTRL-@", std::string(1, '\0'), {0, 3}},
      {"UTF-8 e acute", "\xc3\xa9", {130}},
      {"UTF-8 box corner", "\xe2\x94\x8c", {218}},
      {"UTF-8 without a code page 437 byte",
       "\xe2\x82\xac"
       "d",
       {'d'}},
      {"broken UTF-8 dropped",
       "\xc3"
       "e",
       {'e'}},
      {"stray continuation byte",
       "\xa9"
       "f",
       {'f'}},
      {"overlong UTF-8", "\xe0\x80\xa9g", {'g'}},
      {"plain text", "Ab 1", {'A', 'b', ' ', '1'}},
  };
  // EXPECT_EQ lets the remaining rows run after a failure, and the row's name tells which one it
  // was.
  for (const Case& c : cases) EXPECT_EQ(Decode(c.bytes, c.timeOut), c.codes) << c.what;
}

TEST(KeyDecoder, AltLettersGiveTheirScanCodesInEitherCase) {
  // The scan codes follow the keyboard's rows, not the alphabet: Q to P are 10h to 19h, A to L 1Eh
  // to 26h, and Z to M 2Ch to 32h.
  const std::pair<char, int> letters[] = {
      {'Q', 0x10}, {'W', 0x11}, {'E', 0x12}, {'R', 0x13}, {'T', 0x14}, {'Y', 0x15}, {'U', 0x16},
      {'I', 0x17}, {'O', 0x18}, {'P', 0x19}, {'A', 0x1E}, {'S', 0x1F}, {'D', 0x20}, {'F', 0x21},
      {'G', 0x22}, {'H', 0x23}, {'J', 0x24}, {'K', 0x25}, {'L', 0x26}, {'Z', 0x2C}, {'X', 0x2D},
      {'C', 0x2E}, {'V', 0x2F}, {'B', 0x30}, {'N', 0x31}, {'M', 0x32},
  };
  for (auto [letter, scan] : letters) {
    char lower = static_cast<char>(letter - 'A' + 'a');
    // Lower case needs no time-out, even for o, because ESC followed by o completes at once.
    EXPECT_EQ(Decode(std::string("\x1b") + lower), (std::vector<int>{0, scan})) << lower;
    // ESC O is the start of a sequence, so ALT-SHIFT-O is known only when nothing follows.
    bool timeOut = letter == 'O';
    // For O the code appears only from Expire; the other capitals must complete on the letter
    // itself.
    EXPECT_EQ(Decode(std::string("\x1b") + letter, timeOut), (std::vector<int>{0, scan})) << letter;
  }
}

TEST(KeyDecoder, AnswersForEachByte) {
  KeyDecoder d;
  EXPECT_EQ(d.Feed(0x1B).status, Status::kNeedMore);
  EXPECT_TRUE(d.Pending());
  EXPECT_EQ(d.Feed('[').status, Status::kNeedMore);
  // Z ends the sequence but names no known key. The answer must be not a key rather than need
  // more, and nothing may stay pending, or the q below would be taken as part of the sequence.
  EXPECT_EQ(d.Feed('Z').status, Status::kNotAKey);
  EXPECT_FALSE(d.Pending());
  auto r = d.Feed('q');
  EXPECT_EQ(r.status, Status::kComplete);
  EXPECT_EQ(r.count, 1);
  EXPECT_EQ(r.codes[0], 'q');
  // A continuation byte with no character begun is dropped at once, so it leaves nothing for
  // Expire to finish.
  EXPECT_EQ(d.Feed(0x80).status, Status::kNotAKey);
  EXPECT_EQ(d.Expire().status, Status::kNotAKey);  // nothing pending
}

}  // namespace
