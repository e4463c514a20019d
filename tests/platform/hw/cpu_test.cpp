#include "platform/hw/cpu.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/hw/pic8259.h"

namespace {

using testing::ElementsAre;

TEST(Registers, HalvesOfTheWordRegisters) {
  platform::Registers r;
  r.ax = 0x1234;
  r.SetAl(0xCD);
  EXPECT_EQ(r.ax, 0x12CD);
  r.SetAh(0xAB);
  EXPECT_EQ(r.ax, 0xABCD);
  EXPECT_EQ(r.Ah(), 0xAB);
  EXPECT_EQ(r.Al(), 0xCD);
  r.SetBh(0x05);
  r.SetBl(0x09);
  EXPECT_EQ(r.bx, 0x0509);
  EXPECT_EQ(r.Bh(), 0x05);
  EXPECT_EQ(r.Bl(), 0x09);
}

TEST(Cpu, SoftwareInterruptsAndSavedVectors) {
  platform::Cpu cpu;
  std::vector<std::string> log;
  platform::Registers r;
  r.ax = 0x0400;
  cpu.Int(0x14, r);  // nothing installed: registers come back as they were
  EXPECT_EQ(r.ax, 0x0400);

  cpu.SetVector(0x14, [&](platform::Registers& regs) {
    log.push_back(cpu.InterruptsEnabled() ? "old, enabled" : "old, disabled");
    regs.ax = 0x1954;
  });
  platform::InterruptHandler saved = cpu.GetVector(0x14);  // a driver keeps the old one ...
  cpu.SetVector(0x14, [&](platform::Registers&) { log.push_back("new"); });
  cpu.Int(0x14, r);
  cpu.SetVector(0x14, saved);  // ... and puts it back
  cpu.Int(0x14, r);
  EXPECT_THAT(log, ElementsAre("new", "old, disabled"));
  EXPECT_EQ(r.ax, 0x1954);
  EXPECT_TRUE(cpu.InterruptsEnabled());  // put back as it was
}

// A CPU on an 8259 with IRQ 3 and 4 open, logging its handlers.
struct Board {
  platform::Pic8259 pic;
  platform::Cpu cpu{&pic};
  std::vector<std::string> log;

  Board() {
    pic.Write(1, 0xE7);
    for (int irq : {3, 4}) {
      cpu.SetVector(0x08 + irq, [this, irq](platform::Registers&) {
        log.push_back("irq " + std::to_string(irq) +
                      (cpu.InterruptsEnabled() ? " enabled" : " disabled"));
        pic.Write(0, 0x20);
      });
    }
  }
  void Pulse(int irq) {
    pic.SetLine(irq, true);
    pic.SetLine(irq, false);
  }
};

TEST(Cpu, HardwareInterruptsRunWhereInterruptsAreEnabled) {
  Board b;
  b.cpu.DisableInterrupts();
  b.Pulse(4);
  b.cpu.DeliverInterrupts();  // the machine's pass: interrupts are off, it waits
  EXPECT_TRUE(b.log.empty());
  b.cpu.EnableInterrupts();  // runs at once
  EXPECT_THAT(b.log, ElementsAre("irq 4 disabled"));
  EXPECT_TRUE(b.cpu.InterruptsEnabled());
  b.Pulse(3);
  b.cpu.DeliverInterrupts();
  EXPECT_THAT(b.log, ElementsAre("irq 4 disabled", "irq 3 disabled"));
  b.cpu.DeliverInterrupts();  // each edge is delivered once
  EXPECT_EQ(b.log.size(), 2u);
}

TEST(Cpu, MaskedOrUnendedInterruptsAreNotDelivered) {
  Board b;
  b.cpu.SetVector(0x0C, [&](platform::Registers&) { b.log.push_back("irq 4, no EOI"); });
  b.Pulse(4);
  b.cpu.DeliverInterrupts();
  b.Pulse(4);
  b.cpu.DeliverInterrupts();  // still in service: the second waits
  EXPECT_THAT(b.log, ElementsAre("irq 4, no EOI"));
  b.pic.Write(0, 0x20);
  b.cpu.DeliverInterrupts();
  EXPECT_THAT(b.log, ElementsAre("irq 4, no EOI", "irq 4, no EOI"));

  b.pic.Write(0, 0x20);
  b.pic.Write(1, 0xFF);  // all masked
  b.Pulse(3);
  b.cpu.DeliverInterrupts();
  EXPECT_EQ(b.log.size(), 2u);
}

TEST(Cpu, InterruptWithoutHandlerIsDroppedAndEnded) {
  Board b;
  b.cpu.SetVector(0x0B, nullptr);
  b.Pulse(3);
  b.cpu.DeliverInterrupts();
  EXPECT_EQ(b.pic.InService(), 0);  // IRQ 3 must not stay in service and block IRQ 4
  b.Pulse(4);
  b.cpu.DeliverInterrupts();
  EXPECT_THAT(b.log, ElementsAre("irq 4 disabled"));
}

TEST(Cpu, HandlerThatEnablesInterruptsIsNotEntered) {
  Board b;
  b.cpu.SetVector(0x0C, [&](platform::Registers&) {
    b.log.push_back("irq 4 in");
    b.Pulse(3);
    b.cpu.EnableInterrupts();  // IRQ 3 is due, but waits until this handler returns
    b.log.push_back("irq 4 out");
    b.pic.Write(0, 0x20);
  });
  b.Pulse(4);
  b.cpu.DeliverInterrupts();
  EXPECT_THAT(b.log, ElementsAre("irq 4 in", "irq 4 out", "irq 3 disabled"));
}

// A handler left by a Halt (thrown through it) must leave interrupts working for the exit
// steps that drain the line.
TEST(Cpu, UnwindingThroughAHandlerLeavesInterruptsWorking) {
  Board b;
  struct Stop {};
  b.cpu.SetVector(0x0C, [&](platform::Registers&) {
    b.pic.Write(0, 0x20);
    throw Stop{};
  });
  b.Pulse(4);
  EXPECT_THROW(b.cpu.DeliverInterrupts(), Stop);
  EXPECT_TRUE(b.cpu.InterruptsEnabled());
  b.cpu.SetVector(0x14, [](platform::Registers&) { throw Stop{}; });
  platform::Registers r;
  EXPECT_THROW(b.cpu.Int(0x14, r), Stop);
  EXPECT_TRUE(b.cpu.InterruptsEnabled());
  b.Pulse(3);
  b.cpu.DeliverInterrupts();
  EXPECT_THAT(b.log, ElementsAre("irq 3 disabled"));
}

}  // namespace
