/*
 * Feeds byte strings to the escape tokenizer and checks how it splits them into text, controls,
 * escapes, CSI and OSC sequences, and cuts. For the table, Events drives a fresh tokenizer through
 * each case and turns its tokens into a log, which is compared whole with the expected one. The
 * tokenizer carries its state from byte to byte and across feeds, and its accessors describe the
 * latest token, so they are read before the next Feed. Further tests call it directly for the
 * lifetime of the held bytes and for its grammar options, and the last one checks the colour
 * table.
 */
#include "platform/screen/escapes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using platform::EscapeTokenizer;
using Token = EscapeTokenizer::Token;

// A byte as the log shows it: printable as itself, anything else as <hex>.
std::string Shown(std::string_view bytes) {
  std::string out;
  for (char c : bytes) {
    // Where char is signed, 80h would be widened to a negative int and print as FFFFFF80; the cast
    // keeps it at two digits, <80>.
    auto b = static_cast<unsigned char>(c);
    if (b >= 0x20 && b < 0x7F) {
      out += c;
    } else {
      char hex[8];
      snprintf(hex, sizeof hex, "<%02X>", b);
      out += hex;
    }
  }
  return out;
}

// What the tokenizer makes of the feeds, one event a line; a cut's byte is fed again, as most
// readers do, and "..." ends the log while a sequence is unfinished.
std::string Events(EscapeTokenizer& t, const std::vector<std::string>& feeds) {
  std::string log;
  for (const std::string& feed : feeds) {
    for (size_t i = 0; i < feed.size(); ++i) {
      const auto byte = static_cast<uint8_t>(feed[i]);
      switch (t.Feed(byte)) {
        case Token::kText:
          log += "text " + Shown(std::string(1, feed[i])) + "\n";
          break;
        case Token::kControl:
          log += "control " + Shown(std::string(1, feed[i])) + "\n";
          break;
        // Nothing is logged until the sequence ends or is cut: ESC [ H passes here twice, then
        // gives one csi line.
        case Token::kMore:
          break;
        case Token::kEscape:
          log += "esc " + Shown(std::string(1, static_cast<char>(t.Final()))) + "\n";
          break;
        case Token::kCsi:
          // Held counts the bytes kept and Length all that came, so the two differ once a sequence
          // outgrows the limit.
          log += "csi [" + Shown(t.Params()) + "] [" + Shown(t.Intermediates()) + "] " +
                 static_cast<char>(t.Final()) + " held " + std::to_string(t.Held().size()) +
                 " of " + std::to_string(t.Length()) + "\n";
          break;
        case Token::kOsc:
          log += "osc [" + Shown(t.String()) + "]\n";
          break;
        case Token::kCut:
          log += "cut " + Shown(t.Held()) + "\n";
          // Undoes the loop's ++i so that the same byte is fed again; at index 0 the unsigned
          // value wraps and ++i brings it back to 0. One byte can cut twice: in ESC ]2;t ESC CR,
          // the CR first cuts the OSC, then the ESC left pending, and only the third time is a
          // control.
          --i;
          break;
      }
    }
  }
  // Asked once after the last feed, since a sequence may go on from one feed into the next.
  return log + (t.Pending() ? "...\n" : "");
}

std::string Events(const std::vector<std::string>& feeds, EscapeTokenizer::Grammar grammar = {}) {
  EscapeTokenizer t(grammar);
  return Events(t, feeds);
}

TEST(EscapeTokenizer, Table) {
  struct Case {
    const char* name;
    std::vector<std::string> feeds;
    std::string events;
  };
  // Longer than the 64 bytes held by default: ESC [ and 62 digits are kept, while the length
  // counts 2 + 70 + 1 = 73.
  const std::string longParams = std::string(70, '1');
  // Some literals are split after \x1b because a hex escape takes in every hex digit that follows:
  // "\x1b7a" would be a single escape. The string with a NUL is given its length, or it would end
  // at that NUL.
  const Case cases[] = {
      {"text", {"Hi"}, "text H\ntext i\n"},
      {"80h to FFh are text", {"\x80\x9b\xff"}, "text <80>\ntext <9B>\ntext <FF>\n"},
      {"C0 controls and DEL",
       {std::string("\0\r\n\x07\x7f", 5)},
       "control <00>\ncontrol <0D>\ncontrol <0A>\ncontrol <07>\ncontrol <7F>\n"},
      {"ESC x",
       {"\x1b"
        "7a"},
       "esc 7\ntext a\n"},
      {"ESC and a control: cut, the control read afresh", {"\x1b\r"}, "cut <1B>\ncontrol <0D>\n"},
      {"ESC ESC: the second begins anew",
       {"\x1b\x1b"
        "8"},
       "cut <1B>\nesc 8\n"},
      {"CSI with no parameters", {"\x1b[H"}, "csi [] [] H held 3 of 3\n"},
      {"CSI with parameters", {"\x1b[1;22m"}, "csi [1;22] [] m held 7 of 7\n"},
      {"CSI with a private marker", {"\x1b[?25h"}, "csi [?25] [] h held 6 of 6\n"},
      {"CSI with intermediates", {"\x1b[1 q"}, "csi [1] [ ] q held 5 of 5\n"},
      {"a parameter after an intermediate is kept as it came",
       {"\x1b[1$2p"},
       "csi [1] [$2] p held 6 of 6\n"},
      {"CSI cut by a control", {"\x1b[12\rx"}, "cut <1B>[12\ncontrol <0D>\ntext x\n"},
      {"CSI cut by a byte above 7Fh", {"\x1b[1\xc3"}, "cut <1B>[1\ntext <C3>\n"},
      {"CSI cut by ESC, which begins the next",
       {"\x1b[1\x1b[2J"},
       "cut <1B>[1\ncsi [2] [] J held 4 of 4\n"},
      {"CSI cut by DEL", {"\x1b[\x7f"}, "cut <1B>[\ncontrol <7F>\n"},
      {"over-long parameters: counted, not kept",
       {"\x1b[" + longParams + "m"},
       "csi [" + std::string(62, '1') + "] [] m held 64 of 73\n"},
      {"OSC ended by BEL",
       {"\x1b]0;title\x07"
        "a"},
       "osc [0;title]\ntext a\n"},
      {"OSC ended by ESC \\",
       {"\x1b]2;t\x1b\\"
        "a"},
       "osc [2;t]\ntext a\n"},
      {"OSC with bytes above 7Fh", {"\x1b]2;\xc3\xa9\x07"}, "osc [2;<C3><A9>]\n"},
      {"OSC cut by a control", {"\x1b]2;t\r"}, "cut <1B>]2;t\ncontrol <0D>\n"},
      {"OSC cut by ESC and a control, which cuts that ESC too",
       {"\x1b]2;t\x1b\r"},
       "cut <1B>]2;t\ncut <1B>\ncontrol <0D>\n"},
      {"OSC cut by ESC and a sequence",
       {"\x1b]2;t\x1b[m"},
       "cut <1B>]2;t\ncsi [] [] m held 3 of 3\n"},
      {"a sequence split across feeds",
       {"\x1b", "[", "1;", "2", "H"},
       "csi [1;2] [] H held 6 of 6\n"},
      {"a sequence unfinished at the end", {"\x1b[1;"}, "...\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Events(c.feeds), c.events) << c.name;
  }
}

TEST(EscapeTokenizer, WithoutOscEscRightBracketIsAnEscape) {
  // With OSC off, ESC ] is complete in two bytes, so the title comes out as text and the BEL as a
  // control.
  EXPECT_EQ(Events({"\x1b]0;t\x07"}, {.osc = false}),
            "esc ]\ntext 0\ntext ;\ntext t\ncontrol <07>\n");
}

TEST(EscapeTokenizer, HeldStaysUntilTheNextByteAndGoesWithReset) {
  EscapeTokenizer t;
  for (char c : std::string_view("\x1b[1;")) t.Feed(static_cast<uint8_t>(c));
  EXPECT_TRUE(t.Pending());
  EXPECT_EQ(t.Held(), "\x1b[1;");
  EXPECT_EQ(t.Feed('H'), Token::kCsi);
  EXPECT_FALSE(t.Pending());
  EXPECT_EQ(t.Held(), "\x1b[1;H");
  // A plain text byte is enough to empty what the finished sequence left behind.
  EXPECT_EQ(t.Feed('x'), Token::kText);
  EXPECT_EQ(t.Held(), "");
  EXPECT_EQ(t.Body(), "");
  EXPECT_EQ(t.Params(), "");

  t.Feed(platform::kEsc);
  t.Feed('[');
  // Without the reset, the A below would be the final byte of the open CSI instead of text.
  t.Reset();
  EXPECT_FALSE(t.Pending());
  EXPECT_EQ(t.Feed('A'), Token::kText);
}

TEST(EscapeTokenizer, LongestKeepsThatManyBytes) {
  // The limit covers the whole sequence, ESC [ included, so only "1;" is left of the parameters;
  // the final byte is still recognised though it is not held.
  EXPECT_EQ(Events({"\x1b[1;2;3H"}, {.longest = 4}), "csi [1;] [] H held 4 of 8\n");
}

TEST(AnsiToPc, IsItsOwnInverse) {
  for (uint8_t ansi = 0; ansi < 8; ++ansi) {
    EXPECT_EQ(platform::kAnsiToPc[platform::kAnsiToPc[ansi]], ansi);
  }
  // A table that maps each colour to itself would pass the loop above; this fixed pair rules it
  // out.
  EXPECT_EQ(platform::kAnsiToPc[1], 4);  // ANSI red is the PC's colour 4
}

}  // namespace
