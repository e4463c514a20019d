#include "platform/hw/serialhw.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "fakes/fake_pc.h"
#include "fakes/memory_line.h"

namespace {

// A small interrupt-driven driver for COM1 of the kind a door carries: the handler serves every
// pending cause of the UART, then ends the interrupt at the 8259.
struct Com1Driver {
  explicit Com1Driver(platform::SerialHardware& hardware) : hw(hardware) {}
  platform::SerialHardware& hw;
  std::string received;
  std::deque<uint8_t> toSend;

  void Open() {
    hw.cpu.DisableInterrupts();
    hw.cpu.SetVector(0x0C, [this](platform::Registers&) { Handler(); });
    hw.bus.Out8(0x3F9, 0x01);
    hw.bus.Out8(0x3FC, 0x0B);
    hw.bus.Out8(0x21, hw.bus.In8(0x21) & ~0x10);
    hw.cpu.EnableInterrupts();
  }
  void Send(std::string_view text) {
    hw.cpu.DisableInterrupts();
    toSend.insert(toSend.end(), text.begin(), text.end());
    hw.bus.Out8(0x3F9, 0x03);
    hw.cpu.EnableInterrupts();
  }
  void Handler() {
    for (uint8_t iir; !((iir = hw.bus.In8(0x3FA)) & 0x01);) {
      if (iir == 0x04) received.push_back(static_cast<char>(hw.bus.In8(0x3F8)));
      if (iir == 0x06) hw.bus.In8(0x3FD);
      if (iir == 0x00) hw.bus.In8(0x3FE);
      if (iir == 0x02) {
        if (!toSend.empty()) {
          hw.bus.Out8(0x3F8, toSend.front());
          toSend.pop_front();
        }
        hw.bus.Out8(0x3F9, toSend.empty() ? 0x01 : 0x03);
      }
    }
    hw.bus.Out8(0x20, 0x20);
  }
};

struct Machine {
  fakes::FakeClock clock;
  fakes::MemoryLine line;
  platform::SerialHardware hw{clock, nullptr};
  Com1Driver driver{hw};
  Machine() { hw.Attach(1, &line); }
  // Passes of the machine's wait until the driver has handed everything out (at most limit).
  int Passes(int limit) {
    int passes = 0;
    while (!driver.toSend.empty() && passes < limit) {
      line.Flush();
      hw.Service();
      ++passes;
    }
    line.Flush();
    return passes;
  }
};

TEST(SerialHardware, InterruptDrivenReceiveThroughTheWholeChain) {
  Machine m;
  m.driver.Open();
  m.line.Type("HELLO");
  m.hw.Service();
  EXPECT_EQ(m.driver.received, "HELLO");
  m.line.Type("!");  // a later byte raises the line again after the end of interrupt
  m.hw.Service();
  EXPECT_EQ(m.driver.received, "HELLO!");
  EXPECT_EQ(m.hw.pic.InService(), 0);
}

TEST(SerialHardware, InterruptDrivenSendOverASlowLineLosesNothing) {
  Machine m;
  m.line.capacity = 8;
  m.line.flushLimit = 3;
  m.driver.Open();
  std::string text;
  for (int i = 0; i < 500; ++i) text.push_back(static_cast<char>('A' + i % 26));
  m.driver.Send(text);
  EXPECT_EQ(m.line.buffered.size(), 8u);  // the first burst, up to what the line holds
  int passes = m.Passes(1000);
  EXPECT_LT(passes, 1000);
  EXPECT_EQ(m.line.received + m.line.buffered, text);
  EXPECT_EQ(m.hw.bus.In8(0x3F9), 0x01);  // the transmit interrupt turned itself off
}

TEST(SerialHardware, LinesAndFossilPerComPort) {
  Machine m;
  fakes::MemoryLine com4;
  m.hw.Attach(4, &com4);
  m.hw.Attach(9, &com4);  // no such port: nothing changes
  platform::Registers r;
  r.SetAh(0x04);
  r.dx = 3;
  m.hw.cpu.Int(0x14, r);
  EXPECT_EQ(r.ax, platform::fossil::kSignature);
  EXPECT_EQ(m.hw.bus.In8(0x2EE) & 0x80, 0x80);  // COM4's carrier
  m.hw.Attach(4, nullptr);
  EXPECT_EQ(m.hw.bus.In8(0x2EE) & 0x80, 0x00);
  r.ax = 0x0400;
  m.hw.cpu.Int(0x14, r);
  EXPECT_EQ(r.ax, 0x0400);
}

}  // namespace
