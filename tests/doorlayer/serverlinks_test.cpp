// A door server's links, and which rlogin callers it takes: a tag is believed only through the
// link it came on.
#include "doorlayer/serverlinks.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "doorlayer/doorinfo.h"
#include "doorlayer/settings.h"

namespace {

using door::ServerRefusal;

// Each word is parsed first. One that gives an address link is then tried with a peer it takes and
// a peer it refuses. Port words are checked in the table for parsing alone, and the matching of
// ports follows after the loop.
TEST(ServerLink, WordsOfTheControlFile) {
  // The two addresses default to empty so that rows for ports and for malformed words can leave
  // them out. The loop moves on before it would read them.
  struct Case {
    const char* word;
    bool link;
    const char* takes = "";     // a peer address that the link takes
    const char* refuses = "";   // one that it does not
  };
  const Case cases[] = {
      {"port:5001", true},
      {"PORT:65535", true},
      {"port:0", false},
      {"port:65536", false},
      {"port:50x", false},
      {"port:", false},
      {"ports:5001", false},
      {"from:192.0.2.7", true, "192.0.2.7", "192.0.2.8"},
      {"FROM:192.0.2.0/24", true, "192.0.2.200", "192.0.3.1"},
      {"from:10.0.0.0/8", true, "10.255.0.1", "11.0.0.1"},
      {"from:192.0.2.77/0", true, "203.0.113.9", "2001:db8::1"},  // all of IPv4, no IPv6
      {"from:192.0.2.0/25", true, "192.0.2.127", "192.0.2.128"},
      {"from:192.0.2.0/33", false},
      {"from:192.0.2", false},
      {"from:192.0.2.256", false},
      {"from:192.0.02.1", false},
      {"from:192.0.2.1/", false},
      {"from:2001:db8::/32", true, "2001:db8:ffff::1", "2001:db9::1"},
      {"from:2001:DB8:0:0:0:0:0:1", true, "2001:db8::1", "2001:db8::2"},
      {"from:::1", true, "::1", "127.0.0.1"},
      {"from:fe80::/10", true, "fe80::1%eth0", "fec0::1"},
      {"from:2001:db8::/129", false},
      {"from:2001:db8::1::2", false},
      {"from:2001:db8:::1", false},
      {"from:1:2:3:4:5:6:7:8:9", false},
      {"from:12345::", false},
      {"from:gg::1", false},
      {"from:", false},
      {"192.0.2.7", false},
      // An IPv4 peer told in IPv6's mapped form (a dual-stack listener) is that IPv4 peer.
      {"from:198.51.100.0/24", true, "::ffff:198.51.100.9", "::ffff:198.51.101.9"},
      {"from:::ffff:198.51.100.9", true, "198.51.100.9", "198.51.100.10"},
  };
  for (const Case& c : cases) {
    // The assertion on parsing does not print the word, so the trace names the row that failed.
    SCOPED_TRACE(c.word);
    const std::optional<door::ServerLink> link = door::ParseServerLink(c.word);
    // A mismatch ends the whole test here, because a word that parsed against expectation has no
    // addresses in its row to try.
    ASSERT_EQ(link.has_value(), c.link);
    // A refused word has no link to dereference, and a port link would judge the local port, which
    // the rows do not give.
    if (!link || link->kind == door::ServerLink::Kind::kPort) continue;
    // The local port is left unset: for a link of this kind the peer address decides.
    platform::RloginCaller connection;
    connection.peerAddress = c.takes;
    EXPECT_TRUE(door::LinkTakes(*link, connection)) << c.takes;
    connection.peerAddress = c.refuses;
    EXPECT_FALSE(door::LinkTakes(*link, connection)) << c.refuses;
  }
  // Dereferenced without a check because the table's first row has already asserted that this same
  // word parses.
  const door::ServerLink port = *door::ParseServerLink("port:5001");
  platform::RloginCaller connection;
  // The peer address stays unset here, so the answer rests on the port, which must be equal: 5001
  // is taken and its neighbour 5002 is not.
  connection.localPort = 5001;
  EXPECT_TRUE(door::LinkTakes(port, connection));
  connection.localPort = 5002;
  EXPECT_FALSE(door::LinkTakes(port, connection));
}

// The tag comes back in upper case and the name without its outer blanks. Splitting does not judge
// the tag: "A B" and the empty tag pass through here, and whether a tag is listed is for
// CheckServerCaller to say.
TEST(ServerUser, TheTagInBracketsAtTheStartAndTheNameAfterIt) {
  struct Case {
    const char* field;
    // Kept apart from the tag because an empty tag has two meanings: "[]Mary" is tagged with
    // nothing in the brackets, while "Mary" has no tag.
    bool tagged;
    const char* tag;
    const char* name;
  };
  // A tag needs "[" as the very first byte and a "]" later on. With either missing, the whole
  // field, brackets included, becomes the name: " [ABC]Mary" gives the name "[ABC]Mary".
  const Case cases[] = {
      {"[ABC]Mary Smith", true, "ABC", "Mary Smith"},
      {"[abc]  Mary Smith  ", true, "ABC", "Mary Smith"},
      {"[A B]x", true, "A B", "x"},
      {"[]Mary", true, "", "Mary"},
      {"[ABC]", true, "ABC", ""},
      {"  Mary Smith ", false, "", "Mary Smith"},
      {" [ABC]Mary", false, "", "[ABC]Mary"},  // not at the start
      {"[ABC Mary", false, "", "[ABC Mary"},
      {"", false, "", ""},
  };
  for (const Case& c : cases) {
    const door::ServerUser user = door::SplitServerUser(c.field);
    EXPECT_EQ(user.tagged, c.tagged) << c.field;
    EXPECT_EQ(user.tag, c.tag) << c.field;
    EXPECT_EQ(user.name, c.name) << c.field;
  }
}

// The settings of a server of two BBSes: ABC behind its SSH account's port, XYZ by its
// addresses, and one more by an IPv6 network.
door::ServerSettings SettingsOf(const std::vector<std::string>& lines) {
  // The settings are built by the control file's own line parser, in the order given, so a later
  // BBSTAG line replaces an earlier one of the same tag here as it does in a real file.
  door::DoorInfo info;
  // EXPECT and not ASSERT, since a fatal assertion cannot be used in a function that returns a
  // value. A bad line is reported and the rest are still applied.
  for (const std::string& line : lines) EXPECT_TRUE(door::ApplyControlLine(line, info).ok()) << line;
  return info.server;
}

TEST(ServerCaller, ATagIsTakenOnlyThroughItsLinks) {
  // The tag XYZ is written in both cases on purpose: the two lines must count as the same BBS,
  // which leaves it the address and the /24 but not port 5002.
  const std::vector<std::string> server = {"BBSTAG ABC port:5001", "BBSTAG xyz port:5002",
                                           "BBSTAG XYZ from:198.51.100.7 from:203.0.113.0/24",
                                           "BBSTAG V6 from:2001:db8:1::/48"};
  struct Case {
    const char* what;
    std::vector<std::string> extra;  // lines after the server's
    const char* serverUser;
    const char* peer;
    int port;
    ServerRefusal want;
  };
  const Case cases[] = {
      {"listed tag on its port", {}, "[ABC]Mary", "127.0.0.1", 5001, ServerRefusal::kNone},
      {"a tag in lower case", {}, "[abc]Mary", "127.0.0.1", 5001, ServerRefusal::kNone},
      {"on another BBS's port", {}, "[ABC]Mary", "127.0.0.1", 5002, ServerRefusal::kOtherLink},
      // XYZ's last line replaced its port with its addresses.
      {"the port of a tag's earlier line", {}, "[XYZ]Mary", "127.0.0.1", 5002,
       ServerRefusal::kOtherLink},
      {"from its address", {}, "[XYZ]Mary", "198.51.100.7", 513, ServerRefusal::kNone},
      {"from its prefix", {}, "[XYZ]Mary", "203.0.113.99", 513, ServerRefusal::kNone},
      {"from outside its prefix", {}, "[XYZ]Mary", "203.0.114.1", 513, ServerRefusal::kOtherLink},
      {"IPv6 from its prefix", {}, "[V6]Mary", "2001:db8:1:ff::5", 513, ServerRefusal::kNone},
      {"IPv6 from outside it", {}, "[V6]Mary", "2001:db8:2::5", 513, ServerRefusal::kOtherLink},
      {"spoofed: ABC's tag from XYZ's address", {}, "[ABC]Mary", "198.51.100.7", 513,
       ServerRefusal::kOtherLink},
      {"spoofed: XYZ's tag on ABC's port", {}, "[XYZ]Mary", "127.0.0.1", 5001,
       ServerRefusal::kOtherLink},
      {"unlisted", {}, "[QQQ]Mary", "127.0.0.1", 5001, ServerRefusal::kNotListed},
      {"no tag to be listed", {}, "[AB C]Mary", "127.0.0.1", 5001, ServerRefusal::kNotListed},
      {"untagged without UNTAGGED", {}, "Mary", "127.0.0.1", 5001, ServerRefusal::kNoTag},
      {"untagged, UNTAGGED from any link", {"UNTAGGED"}, "Mary", "192.0.2.1", 7,
       ServerRefusal::kNone},
      {"untagged on UNTAGGED's link", {"UNTAGGED port:6000 from:192.0.2.0/24"}, "Mary",
       "192.0.2.1", 7, ServerRefusal::kNone},
      {"untagged on another link", {"UNTAGGED port:6000"}, "Mary", "192.0.2.1", 5001,
       ServerRefusal::kUntaggedLink},
      {"UNTAGGED takes no tag of its links' callers", {"UNTAGGED port:6000"}, "[QQQ]Mary",
       "127.0.0.1", 6000, ServerRefusal::kNotListed},
      {"a tag and no name", {}, "[ABC]  ", "127.0.0.1", 5001, ServerRefusal::kNoName},
      {"no tag and no name", {"UNTAGGED"}, "", "127.0.0.1", 5001, ServerRefusal::kNoName},
      // A name is a line of the player file: a line end in it would write records of its own.
      {"a line end in the name", {}, "[ABC]Mary\r\nX", "127.0.0.1", 5001,
       ServerRefusal::kBadName},
      {"an escape in the name", {}, "[ABC]Mary\x1b[2J", "127.0.0.1", 5001,
       ServerRefusal::kBadName},
      {"DEL in the name", {"UNTAGGED"}, "Ma\x7fry", "127.0.0.1", 5001, ServerRefusal::kBadName},
      {"CP437 letters are a name's", {}, "[ABC]J\x81rgen", "127.0.0.1", 5001,
       ServerRefusal::kNone},
  };
  for (const Case& c : cases) {
    // A fresh copy for each row, so that an UNTAGGED line added for one does not stay in force for
    // the next.
    std::vector<std::string> lines = server;
    lines.insert(lines.end(), c.extra.begin(), c.extra.end());
    platform::RloginCaller connection;
    connection.serverUser = c.serverUser;
    connection.peerAddress = c.peer;
    connection.localPort = c.port;
    // The check takes both the split user and the connection, so both are made from the same field
    // of the row.
    const door::ServerUser user = door::SplitServerUser(c.serverUser);
    EXPECT_EQ(door::CheckServerCaller(SettingsOf(lines), user, connection), c.want) << c.what;
  }
}

// RefusalText is what the caller reads and RefusalEvent what the log gets. The first gives the
// same sentence for different reasons, and the second tells them apart.
TEST(ServerCaller, ARefusedCallerLearnsNothingOfTheListAndTheLogSaysWhy) {
  platform::RloginCaller connection;
  connection.peerAddress = "2001:db8::7";
  connection.localPort = 5002;
  const door::ServerUser abc = door::SplitServerUser("[abc]Mary");
  const door::ServerUser untagged = door::SplitServerUser("Mary");
  const char* kTagLine = "This door server does not take callers of [ABC] on this link.";
  const char* kBbsesOnly = "This door server takes callers of its BBSes only.";
  // An unlisted tag and a listed tag on the wrong link must read exactly alike. If the two
  // sentences differed, a caller could find out which tags are listed by trying them.
  EXPECT_EQ(door::RefusalText(ServerRefusal::kNotListed, abc), kTagLine);
  EXPECT_EQ(door::RefusalText(ServerRefusal::kOtherLink, abc), kTagLine);
  EXPECT_EQ(door::RefusalText(ServerRefusal::kNoTag, untagged), kBbsesOnly);
  EXPECT_EQ(door::RefusalText(ServerRefusal::kUntaggedLink, untagged), kBbsesOnly);
  // The caller has a tag here, yet the general sentence is given: the tag was not what failed.
  EXPECT_EQ(door::RefusalText(ServerRefusal::kNoName, abc), kBbsesOnly);
  EXPECT_EQ(door::RefusalEvent(ServerRefusal::kNotListed, abc, connection),
            "refused: [ABC] from 2001:db8::7 to port 5002: not listed");
  EXPECT_EQ(door::RefusalEvent(ServerRefusal::kOtherLink, abc, connection),
            "refused: [ABC] from 2001:db8::7 to port 5002: listed for another link");
  EXPECT_EQ(door::RefusalEvent(ServerRefusal::kNoTag, untagged, connection),
            "refused: untagged caller from 2001:db8::7 to port 5002: no tag");
  // The reason is logged without the name itself, so the control character does not get into the
  // log.
  EXPECT_EQ(door::RefusalEvent(ServerRefusal::kBadName, abc, connection),
            "refused: [ABC] from 2001:db8::7 to port 5002: a control character in the name");
  EXPECT_EQ(door::RefusalText(ServerRefusal::kBadName, abc), kBbsesOnly);
}

// A tag that is not one reaches the caller's screen and the log as printable text only: no
// line end to forge a line of the log with, no escape to work the caller's terminal.
TEST(ServerCaller, AnUnlistedTagIsShownInPrintableBytesOnly) {
  platform::RloginCaller connection;
  connection.peerAddress = "192.0.2.9";
  connection.localPort = 5001;
  // The tag runs to the first "]", so the inner "[" of the escape sequence is part of it.
  // Upper-casing turns "end" into "END". CR, LF and ESC are then shown as \x0D, \x0A and \x1B. The
  // backslash becomes \x5C, so a typed backslash cannot be mistaken for the start of such a code.
  const door::ServerUser forged = door::SplitServerUser("[A\r\nend: 1\x1b[2J\\]Mary");
  EXPECT_EQ(door::RefusalText(ServerRefusal::kNotListed, forged),
            "This door server does not take callers of [A\\x0D\\x0AEND: 1\\x1B[2J\\x5C] on this "
            "link.");
  EXPECT_EQ(door::RefusalEvent(ServerRefusal::kNotListed, forged, connection),
            "refused: [A\\x0D\\x0AEND: 1\\x1B[2J\\x5C] from 192.0.2.9 to port 5001: not listed");
  // Of the 40 letters 32 are shown, and the three dots mark the cut, so a long tag cannot stretch
  // the sentence at will.
  const door::ServerUser longTag = door::SplitServerUser("[" + std::string(40, 'Q') + "]Mary");
  EXPECT_EQ(door::RefusalText(ServerRefusal::kNotListed, longTag),
            "This door server does not take callers of [" + std::string(32, 'Q') +
                "...] on this link.");
}

}  // namespace
