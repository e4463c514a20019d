#include "platform/hw/fossil.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "fakes/fake_pc.h"
#include "fakes/memory_line.h"
#include "platform/hw/serialhw.h"

namespace {

using platform::Fossil;
namespace fossil = platform::fossil;

// The serial hardware with a line on COM1 and a machine's wait that flushes the line, lets the
// fake clock run, lets the test's line act, and services the hardware.
struct Machine {
  fakes::FakeClock clock;
  fakes::MemoryLine line;
  int waits = 0;
  std::function<void()> duringWait;
  platform::SerialHardware hw{clock, [this](int ms) {
                                ++waits;
                                line.Flush();
                                clock.nowMs += ms;
                                if (duringWait) duringWait();
                                hw.Service();
                              }};

  Machine() { hw.Attach(1, &line); }

  platform::Registers Call(uint8_t function, uint8_t al = 0, uint16_t port = 0) {
    platform::Registers r;
    r.SetAh(function);
    r.SetAl(al);
    r.dx = port;
    hw.cpu.Int(fossil::kVector, r);
    return r;
  }
  void Send(std::string_view text) {
    for (char c : text) Call(0x01, static_cast<uint8_t>(c));
  }
};

TEST(Fossil, InitialiseAnswersOnlyForAPortWithALine) {
  struct Case {
    uint16_t port;
    uint16_t ax, bx;
  } cases[] = {
      {0, fossil::kSignature, fossil::kMaxFunction},  // COM1 has the line
      {1, 0x0400, 0},                                 // COM2 has none: nothing answers
      {4, 0x0400, 0},
      {0xFFFF, 0x0400, 0},  // port 0 of a drop file, less one
  };
  for (const Case& c : cases) {
    Machine m;
    platform::Registers r = m.Call(0x04, 0x00, c.port);
    EXPECT_EQ(r.ax, c.ax) << c.port;
    EXPECT_EQ(r.bx, c.bx) << c.port;
  }
  Machine m;
  m.Call(0x04);
  EXPECT_EQ(m.hw.bus.In8(0x3FC) & 0x03, 0x03);  // DTR and RTS raised
  m.Call(0x05);
  EXPECT_EQ(m.hw.bus.In8(0x3FC) & 0x03, 0x03);  // and kept: the modem holds the call
}

TEST(Fossil, SpeedCodesReachTheLine) {
  struct Case {
    uint8_t al;
    uint32_t speed;
    uint8_t lcr;
  } cases[] = {
      {0x43, 300, 0x03},   {0x63, 600, 0x03},   {0x83, 1200, 0x03},
      {0xA3, 2400, 0x03},  {0xC3, 4800, 0x03},  {0xE3, 9600, 0x03},
      {0x03, 19200, 0x03}, {0x23, 38400, 0x03}, {0xFB, 9600, 0x1B},  // even parity
      {0xEA, 9600, 0x0A},                                            // odd parity, 7 bits
      {0xF7, 9600, 0x07},  // parity code 10 is none; two stop bits
  };
  for (const Case& c : cases) {
    Machine m;
    platform::Registers r = m.Call(0x00, c.al);
    ASSERT_FALSE(m.line.speeds.empty());
    EXPECT_EQ(m.line.speeds.back(), c.speed) << std::hex << int(c.al);
    EXPECT_EQ(m.hw.bus.In8(0x3FB), c.lcr) << std::hex << int(c.al);
    EXPECT_EQ(r.ax, 0x6088) << std::hex << int(c.al);  // the status word comes back
  }
}

TEST(Fossil, StatusBits) {
  Machine m;
  EXPECT_EQ(m.Call(0x03).ax, 0x6088);  // idle: room, all sent; carrier, bit 3 always set
  m.line.Type("K");
  m.hw.Service();
  EXPECT_EQ(m.Call(0x03).ax, 0x6188);  // data ready
  m.line.carrier = false;
  EXPECT_EQ(m.Call(0x03).ax, 0x6108);
  m.line.carrier = true;

  m.line.capacity = 0;  // the line takes nothing: the driver's buffer fills
  m.Send("x");
  EXPECT_EQ(m.Call(0x03).ax, 0x2188);  // room, but not all sent
  m.Send(std::string(Fossil::kOutputBuffer, 'y'));
  EXPECT_EQ(m.Call(0x03).ax, 0x0188);  // full
  EXPECT_EQ(m.waits, 0);
}

TEST(Fossil, SendAndReceiveWithWait) {
  Machine m;
  m.Send("HI");
  m.line.Flush();
  EXPECT_EQ(m.line.received, "HI");

  m.duringWait = [&] {
    if (m.waits == 3) m.line.Type("Z");
  };
  platform::Registers r = m.Call(0x02);
  EXPECT_EQ(r.ax, 'Z');
  EXPECT_EQ(m.waits, 3);
}

// The driver holds output back while the line is slow and never drops a byte of it.
TEST(Fossil, SlowLineLosesNothing) {
  Machine m;
  m.line.capacity = 4;
  m.line.flushLimit = 1;
  std::string text;
  for (int i = 0; i < 300; ++i) text.push_back(static_cast<char>('!' + i % 90));
  m.Send(text);
  m.Call(0x08);
  EXPECT_EQ(m.line.received + m.line.buffered, text);
  EXPECT_GT(m.waits, 0);
}

TEST(Fossil, WithWaitCallsGiveUpAndStopWithTheCarrier) {
  struct Case {
    const char* what;
    bool carrier;
    uint8_t function;
    bool fill;  // a stalled line and a full buffer first
    int64_t waitedMs;
  } cases[] = {
      {"send to a stalled line", true, 0x01, true, Fossil::kGiveUpMs},
      {"send without carrier", false, 0x01, true, 0},
      {"receive when nothing comes", true, 0x02, false, Fossil::kGiveUpMs},
      {"receive without carrier", false, 0x02, false, 0},
      {"drain to a stalled line", true, 0x08, true, Fossil::kGiveUpMs},
      {"drain without carrier", false, 0x08, true, 0},
  };
  for (const Case& c : cases) {
    Machine m;
    if (c.fill) {
      m.line.capacity = 0;
      m.Send(std::string(Fossil::kOutputBuffer + 1, 'x'));
    }
    m.line.carrier = c.carrier;
    int64_t start = m.clock.nowMs;
    platform::Registers r = m.Call(c.function, 'y');
    EXPECT_EQ(m.clock.nowMs - start, c.waitedMs) << c.what;
    if (c.function != 0x08) {
      EXPECT_EQ(r.Ah() & fossil::Status::kTimedOut, fossil::Status::kTimedOut) << c.what;
    }
  }
}

TEST(Fossil, APurgeLeavesOnlyTheByteInTheUart) {
  Machine m;
  m.line.capacity = 0;
  m.Send("ABCDEF");  // A waits in the UART, the rest in the driver
  m.Call(0x09);
  m.line.capacity = 100;
  m.Call(0x08);
  m.line.Flush();
  EXPECT_EQ(m.line.received, "A");
  m.Send("G");
  m.line.Flush();
  EXPECT_EQ(m.line.received, "AG");
}

TEST(Fossil, PortWithoutALineAnswersNothingReady) {
  Machine m;
  EXPECT_EQ(m.Call(0x03, 0, 1).ax, 0x0000);
  EXPECT_EQ(m.Call(0x00, 0xE3, 1).ax, 0x0000);
  EXPECT_EQ(m.Call(0x01, 'x', 2).Ah(), fossil::Status::kTimedOut);
  EXPECT_EQ(m.Call(0x02, 0, 0xFFFF).Ah(), fossil::Status::kTimedOut);
  EXPECT_EQ(m.waits, 0);
  EXPECT_TRUE(m.line.speeds.empty());
}

}  // namespace
