// The monitor's wire, as both systems speak it: messages cut from a byte stream, the list line.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/monitor/monitorclient.h"
#include "platform/monitor/monitorwire.h"

namespace {

using platform::MonitorMessage;
using platform::MonitorType;

// Feeding single bytes puts a break at every possible place: inside a header, inside a payload and
// between two messages. The 300-byte payload also needs more than one length byte (300 = 1 * 256 +
// 44).
TEST(MonitorReader, CutsMessagesWhereverTheBytesBreak) {
  // The explicit length 2 keeps the zero byte; without it the string would end there and the
  // payload be empty.
  std::string bytes = platform::EncodeMonitorMessage(MonitorType::kKeys, std::string("\0H", 2)) +
                      platform::EncodeMonitorMessage(MonitorType::kShellDone) +
                      platform::EncodeMonitorMessage(MonitorType::kScreen, std::string(300, 'x'));
  platform::MonitorReader reader;
  std::vector<MonitorMessage> got;
  for (char c : bytes) {
    // The view is of the loop's own c, gone after this pass, so the reader has to keep its own
    // copy of an unfinished message.
    reader.Feed(std::string_view(&c, 1));
    while (auto m = reader.Next()) got.push_back(*m);
  }
  EXPECT_FALSE(reader.Broken());
  EXPECT_EQ(got, (std::vector<MonitorMessage>{{MonitorType::kKeys, std::string("\0H", 2)},
                                              {MonitorType::kShellDone, ""},
                                              {MonitorType::kScreen, std::string(300, 'x')}}));
}

TEST(MonitorReader, AnUnknownTypeOrAnOverlongLengthBreaksTheStreamForGood) {
  struct Case {
    std::string bytes;
    bool broken;
  };
  // A header is the type letter and four length bytes, highest first: 00 10 00 01 is 1,048,577,
  // one over the limit. The verdict needs no payload byte.
  const Case cases[] = {
      {std::string("Z\0\0\0\0", 5), true},                                // no such message
      {std::string("S\0\x10\0\x01", 5), true},                            // 1 MiB and a byte
      {std::string("S\0\x10\0\0", 5), false},                             // 1 MiB: awaited
      {platform::EncodeMonitorMessage(MonitorType::kList) + "?", false},  // a header begun
  };
  for (const Case& c : cases) {
    platform::MonitorReader reader;
    reader.Feed(c.bytes);
    EXPECT_EQ(reader.Broken(), c.broken) << c.bytes;
    if (c.broken) {
      // Even a well-formed message yields nothing now: after a bad header nothing tells where the
      // next message starts.
      reader.Feed(platform::EncodeMonitorMessage(MonitorType::kShellDone));
      EXPECT_EQ(reader.Next(), std::nullopt);
    }
  }
}

TEST(MonitorWire, ListLinesWithAndWithoutTheTerminal) {
  struct Case {
    std::string payload;
    bool decodes;
    std::string caller, terminal;
    int minutes;
  };
  const Case cases[] = {
      {"MARY SMITH\t44", true, "MARY SMITH", "", 44},  // a node of before the terminal
      {"MARY SMITH\t-3\tCP437 (no report), VT100, 60x20", true, "MARY SMITH",
       "CP437 (no report), VT100, 60x20", -3},
      {"MARY SMITH\t44\t", true, "MARY SMITH", "", 44},
      {"MARY SMITH\t4x\tUTF-8", false, "", "", 0},
      {"MARY SMITH\t\tUTF-8", false, "", "", 0},
      {"MARY SMITH", false, "", "", 0},
  };
  for (const Case& c : cases) {
    std::string caller, terminal;
    int minutes = 0;
    ASSERT_EQ(platform::DecodeNodeStatus(c.payload, caller, minutes, terminal), c.decodes)
        << c.payload;
    // For a refused line only the result counts; what the outputs then hold is left open.
    if (!c.decodes) continue;
    EXPECT_EQ(caller, c.caller);
    EXPECT_EQ(minutes, c.minutes);
    EXPECT_EQ(terminal, c.terminal);
    // Encoding with the terminal writes the second tab even when the terminal is empty, so "MARY
    // SMITH\t44" comes back as "MARY SMITH\t44\t".
    EXPECT_EQ(platform::EncodeNodeStatus(caller, minutes, true, terminal),
              c.caller + "\t" + std::to_string(c.minutes) + "\t" + c.terminal);
  }
}

TEST(MonitorWire, RunDirectoryEntriesNameTheirNodes) {
  struct Case {
    const char* name;
    int node;
  };
  // 0 stands for "no node", so node0.sock counts as foreign, and a number too large for an int
  // gives 0 instead of wrapping.
  const Case cases[] = {{"node1.sock", 1}, {"node250.sock", 250}, {"node.sock", 0},
                        {"node0.sock", 0}, {"node-2.sock", 0},    {"node2x.sock", 0},
                        {"node3.pipe", 0}, {"xnode4.sock", 0},     {"node99999999999.sock", 0}};
  for (const Case& c : cases) EXPECT_EQ(platform::MonitorNodeOfName(c.name, ".sock"), c.node) << c.name;
  EXPECT_EQ(platform::MonitorNodeOfName("node3.pipe", ".pipe"), 3);
}

}  // namespace
