/*
 * Checks that a bus hands each port access to the device that claimed the port, using an in-memory
 * device whose cells show which offset was reached.
 */
#include "platform/hw/iobus.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

namespace {

using testing::ElementsAre;

// A device that remembers what was written at each offset and reads it back.
class Latch : public platform::IoDevice {
 public:
  std::map<uint16_t, uint8_t> cells;
  // Reading a cell that was never written creates it as 0, so even a stray read leaves an entry
  // behind.
  uint8_t Read(uint16_t offset) override { return cells[offset]; }
  void Write(uint16_t offset, uint8_t value) override { cells[offset] = value; }
};

TEST(IoBus, DevicesSeeOffsetsAndUnclaimedPortsFloatHigh) {
  platform::IoBus bus;
  Latch uart, pic;
  std::vector<std::string> trace;
  bus.Claim(0x3F8, 8, uart);
  bus.Claim(0x20, 2, pic);
  bus.trace = &trace;
  bus.Out8(0x3FB, 0x83);
  bus.Out8(0x21, 0xEF);
  bus.Out8(0x400, 0x12);  // nobody there: ignored
  EXPECT_EQ(bus.In8(0x3FB), 0x83);
  EXPECT_EQ(bus.In8(0x3F7), 0xFF);
  EXPECT_EQ(bus.In8(0x400), 0xFF);
  EXPECT_EQ(bus.In8(0x21), 0xEF);
  // One entry, at 3FBh - 3F8h = 3, also shows that the reads of 3F7h and 400h never reached this
  // device.
  EXPECT_THAT(uart.cells, ElementsAre(std::pair<const uint16_t, uint8_t>(3, 0x83)));
  EXPECT_THAT(trace, ElementsAre("out 3FB 83", "out 021 EF", "out 400 12", "in 3FB 83", "in 3F7 FF",
                                 "in 400 FF", "in 021 EF"));
}

TEST(IoBus, LaterClaimOfAPortWins) {
  platform::IoBus bus;
  Latch first, second;
  bus.Claim(0x2F8, 8, first);
  bus.Claim(0x2FF, 1, second);
  bus.Out8(0x2FF, 1);
  bus.Out8(0x2FE, 2);
  EXPECT_EQ(second.cells[0], 1);
  EXPECT_EQ(first.cells[6], 2);
  // Uses count because indexing would create the cell.
  EXPECT_EQ(first.cells.count(7), 0u);
}

}  // namespace
