// The serial link's two back-ends on the machine's serial hardware, with an in-memory line on
// the line of the UART: the port accesses of the internal driver, the FOSSIL calls, the rings'
// limits, and a door's session over each back-end.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "doorlayer/console.h"
#include "doorlayer/door.h"
#include "doorlayer/serial/fossildriver.h"
#include "doorlayer/serial/link.h"
#include "doorlayer/serial/uartdriver.h"
#include "doorlayer/shell.h"
#include "doorlayer/startup.h"
#include "fakes/child_process.h"
#include "fakes/environment.h"
#include "fakes/fake_pc.h"
#include "fakes/memory_line.h"
#include "platform/face/hangup.h"
#include "platform/program.h"

namespace {

using door::serial::FossilDriver;
using door::serial::Link;
using door::serial::LinkDriver;
using door::serial::UartDriver;
using testing::ElementsAre;
using testing::ElementsAreArray;

constexpr uint8_t kCom1Vector = 0x0C;

// A fake machine with an in-memory line on COM1 and both back-ends bound to a link front.
struct SerialRig {
  fakes::FakePc f;
  fakes::MemoryLine* line = nullptr;
  Link link;
  UartDriver* uart = nullptr;
  std::vector<std::string> trace;

  explicit SerialRig(bool withLine = true) {
    if (withLine) {
      auto owned = std::make_unique<fakes::MemoryLine>();
      line = owned.get();
      f.pc.SetLine(1, std::move(owned));
    }
    platform::SerialHardware& hw = f.pc.hardware;
    auto internal = std::make_unique<UartDriver>(hw.cpu, hw.bus, f.pc.clock,
                                                 [this](int ms) { f.pc.WaitForDevices(ms); });
    uart = internal.get();
    link.SetBackend(LinkDriver::kInternal, std::move(internal));
    link.SetBackend(LinkDriver::kFossil, std::make_unique<FossilDriver>(hw.cpu));
  }
  platform::SerialHardware& hw() { return f.pc.hardware; }
  // Records every port access from now on.
  void Record() {
    trace.clear();
    hw().bus.trace = &trace;
  }
  // What reached the line, once the machine has flushed.
  std::string Received() {
    f.pc.Flush();
    return line->received;
  }
};

TEST(InternalDriver, OpenAndSpeedProgramTheUartAndTheInterruptController) {
  SerialRig rig;
  rig.Record();
  ASSERT_TRUE(rig.link.Open(1));
  rig.link.SetSpeed(2400);
  EXPECT_THAT(rig.trace, ElementsAreArray<std::string>({
                             // Open: IER kept and set to 0Dh, pending conditions read away.
                             "in 3F9 00",
                             "out 3F9 0D",
                             "in 3FE 88",
                             "in 3FD 60",
                             "in 3F8 00",
                             "in 3FA 01",
                             // IRQ 4 unmasked at the 8259.
                             "in 021 F8",
                             "out 021 E8",
                             // Speed: 8N1, divisor 48 under the latch bit, then 8N1 again.
                             "in 3FD 60",
                             "in 3F8 00",
                             "out 3FB 03",
                             "out 3FB 83",
                             "out 3F8 30",
                             "out 3F9 00",
                             "out 3FB 03",
                             "in 3FE 80",
                             "in 3FD 60",
                             "in 3F8 00",
                             "in 3FA 01",
                             // DTR, RTS and OUT2.
                             "out 3FC 0B",
                             // Both rings emptied, the pending conditions read away again.
                             "in 3FE 80",
                             "in 3FD 60",
                             "in 3F8 00",
                             "in 3FA 01",
                             "in 3FA 01",
                             "in 3FE 80",
                             "in 3FD 60",
                         }));
  EXPECT_TRUE(rig.hw().cpu.GetVector(kCom1Vector));
  EXPECT_EQ(rig.line->speeds.back(), 2400u);
}

TEST(InternalDriver, DivisorsOfTheSpeeds) {
  struct Case {
    uint16_t speed;
    uint8_t low, high;
  } cases[] = {
      {300, 0x80, 0x01},   {2400, 0x30, 0x00},  {9600, 0x0C, 0x00}, {19200, 0x06, 0x00},
      {38400, 0x03, 0x00}, {57600, 0x02, 0x00}, {0, 0x00, 0x09},  // 0 is taken as 50: 2304
  };
  for (const Case& c : cases) {
    SerialRig rig;
    ASSERT_TRUE(rig.link.Open(1));
    rig.Record();
    rig.link.SetSpeed(c.speed);
    char low[16], high[16];
    std::snprintf(low, sizeof low, "out 3F8 %02X", c.low);
    std::snprintf(high, sizeof high, "out 3F9 %02X", c.high);
    EXPECT_THAT(rig.trace, testing::Contains(std::string(low))) << c.speed;
    EXPECT_THAT(rig.trace, testing::Contains(std::string(high))) << c.speed;
  }
}

// A port taken over as the BBS left it: the interrupt line connected, the speed and format not
// written, and what is sent reaches the line.
TEST(InternalDriver, ATakeOverRaisesTheLinesButKeepsTheSpeed) {
  SerialRig rig;
  ASSERT_TRUE(rig.link.Open(1));
  rig.Record();
  rig.link.TakeOver();
  EXPECT_THAT(rig.trace, testing::Contains(std::string("out 3FC 0B")));
  for (const std::string& access : rig.trace) {
    EXPECT_FALSE(access.rfind("out 3FB", 0) == 0 || access.rfind("out 3F8", 0) == 0 ||
                 access.rfind("out 3F9", 0) == 0)
        << access;
  }
  EXPECT_TRUE(rig.line->speeds.empty());
  rig.link.Send('A');
  rig.link.Drain();
  EXPECT_EQ(rig.Received(), "A");
}

TEST(InternalDriver, PortsOutsideOneToFourAreRefusedAndTouchNothing) {
  for (uint16_t port : {0, 5}) {
    SerialRig rig;
    rig.Record();
    EXPECT_FALSE(rig.link.Open(port)) << port;
    EXPECT_FALSE(rig.link.Ready());
    EXPECT_TRUE(rig.trace.empty()) << port;
    EXPECT_FALSE(rig.hw().cpu.GetVector(0x0B));
    EXPECT_FALSE(rig.hw().cpu.GetVector(0x0C));
    rig.link.Send('x');
    EXPECT_FALSE(rig.link.Carrier());
    EXPECT_FALSE(rig.link.CharReady());
    EXPECT_EQ(rig.link.TakeChar(), 0);
    EXPECT_EQ(rig.Received(), "");
  }
}

TEST(InternalDriver, TheReceiveRingHolds2048AndDropsTheNextUntilOneIsTaken) {
  SerialRig rig;
  ASSERT_TRUE(rig.link.Open(1));
  rig.link.SetSpeed(2400);
  EXPECT_TRUE(rig.link.CharReady() == false);
  EXPECT_EQ(rig.link.TakeChar(), 0);  // empty: character 0 at once, no wait
  EXPECT_EQ(rig.f.pc.waits, 0);

  std::string sent;
  for (int i = 0; i < 2049; ++i) sent.push_back(static_cast<char>('a' + i % 26));
  rig.line->Type(sent);
  rig.f.pc.WaitForInput(1000);
  EXPECT_TRUE(rig.line->input.empty());  // every byte went through the UART
  EXPECT_TRUE(rig.link.CharReady());     // ready while full
  EXPECT_EQ(rig.link.TakeChar(), 'a');
  rig.line->Type("Z");
  rig.f.pc.WaitForInput(1000);
  std::string got(1, 'a');
  while (rig.link.CharReady()) got.push_back(static_cast<char>(rig.link.TakeChar()));
  // The 2049th character was lost; the one that came after a receive made room is kept.
  EXPECT_EQ(got, sent.substr(0, 2048) + "Z");
}

// A line that takes nothing until the fake clock reaches a moment.
class LateLine : public fakes::MemoryLine {
 public:
  LateLine(fakes::FakeClock& clock, int64_t fromMs) : clock_(clock), fromMs_(fromMs) {}
  bool OutputRoom() override { return clock_.nowMs >= fromMs_ && MemoryLine::OutputRoom(); }

 private:
  fakes::FakeClock& clock_;
  int64_t fromMs_;
};

TEST(InternalDriver, ASendToAFullRingWaitsUntilTheHandlerHasSentOne) {
  SerialRig rig(false);
  auto owned = std::make_unique<LateLine>(rig.f.clock, 5000);
  LateLine* line = owned.get();
  rig.f.pc.SetLine(1, std::move(owned));
  ASSERT_TRUE(rig.link.Open(1));
  rig.link.SetSpeed(2400);
  std::string text;
  for (int i = 0; i < 300; ++i) text.push_back(static_cast<char>('0' + i % 10));
  // One character waits in the UART, 256 in the ring; all of them go without a wait.
  for (int i = 0; i < 257; ++i) rig.link.Send(static_cast<uint8_t>(text[i]));
  EXPECT_EQ(rig.f.clock.nowMs, 0);
  EXPECT_EQ(rig.uart->Port(1).status & 0x08, 0x08);  // output full
  // The next one waits in the machine's wait until the line takes again and the handler has
  // made room.
  rig.link.Send(static_cast<uint8_t>(text[257]));
  EXPECT_EQ(rig.f.clock.nowMs, 5000);
  for (int i = 258; i < 300; ++i) rig.link.Send(static_cast<uint8_t>(text[i]));
  rig.link.Drain();
  rig.f.pc.Flush();
  EXPECT_EQ(line->received, text);
  EXPECT_TRUE(rig.link.Carrier());
}

TEST(InternalDriver, ALineThatTakesNothingFor30SecondsCountsAsLost) {
  SerialRig rig;
  rig.line->capacity = 0;
  ASSERT_TRUE(rig.link.Open(1));
  rig.link.SetSpeed(2400);
  for (int i = 0; i < 258; ++i) rig.link.Send('x');
  EXPECT_EQ(rig.f.clock.nowMs, 30'000);
  EXPECT_FALSE(rig.link.Carrier());
  rig.link.Send('y');  // discarded at once from now on
  rig.link.Drain();
  EXPECT_EQ(rig.f.clock.nowMs, 30'000);
}

TEST(InternalDriver, CloseKeepsDtrAndAReopenWorksWithoutANewSpeed) {
  SerialRig rig;
  ASSERT_TRUE(rig.link.Open(1));
  rig.link.SetSpeed(2400);
  rig.link.Send('a');
  rig.Record();
  rig.link.Close();
  EXPECT_THAT(rig.trace, testing::Contains("out 021 F8"));  // IRQ 4 masked again
  EXPECT_FALSE(rig.hw().cpu.GetVector(kCom1Vector));        // the vector as it was found
  EXPECT_EQ(rig.hw().bus.In8(0x3FC), 0x0B);                 // DTR and RTS still raised
  EXPECT_EQ(rig.hw().bus.In8(0x3F9), 0x00);                 // IER as found at open
  rig.link.Send('b');                                       // the port is closed: dropped

  ASSERT_TRUE(rig.link.Open(1));
  rig.line->Type("k");
  rig.link.Send('c');
  rig.f.pc.WaitForInput(1000);
  EXPECT_EQ(rig.Received(), "ac");
  EXPECT_EQ(rig.link.TakeChar(), 'k');
  EXPECT_EQ(rig.line->speeds.back(), 2400u);  // the speed set before the close
}

// Interrupt 14h as the door calls it: every call logged, then passed on to the driver, or
// answered by the spy itself when it stands in for a driver that refuses.
struct FossilSpy {
  std::vector<std::string> calls;
  platform::InterruptHandler driver;
  bool refuse = false;
  void Install(platform::Cpu& cpu) {
    driver = cpu.GetVector(0x14);
    cpu.SetVector(0x14, [this](platform::Registers& r) {
      char text[40];
      std::snprintf(text, sizeof text, "%02X %02X dx=%04X", r.Ah(), r.Al(), r.dx);
      calls.push_back(text);
      if (refuse && r.Ah() == 0x04) return;  // AX unchanged: no driver answers
      driver(r);
    });
  }
};

TEST(FossilBackEnd, EveryCallHasTheFunctionInAhAndThePortInDx) {
  SerialRig rig;
  FossilSpy spy;
  spy.Install(rig.hw().cpu);
  rig.link.UseFossil();
  ASSERT_TRUE(rig.link.Open(1));
  rig.link.SetSpeed(2400);
  rig.link.Send('A');
  rig.link.Carrier();
  rig.link.Drain();
  EXPECT_EQ(rig.Received(), "A");
  rig.link.Purge();
  rig.link.Close();
  EXPECT_THAT(spy.calls, ElementsAre("05 00 dx=0000",  // de-initialise the port held so far
                                     "04 00 dx=0000",  // initialise COM1
                                     "00 A3 dx=0000",  // 2400, 8N1
                                     "01 41 dx=0000",  // transmit with wait
                                     "03 00 dx=0000",  // status: carrier in AL bit 7
                                     "08 00 dx=0000", "09 00 dx=0000", "05 00 dx=0000"));
}

TEST(FossilBackEnd, SpeedCodes) {
  struct Case {
    uint16_t speed;
    uint8_t al;
  } cases[] = {{300, 0x43},   {1200, 0x83}, {2400, 0xA3},  {4800, 0xC3},  {9600, 0xE3},
               {19200, 0x03}, {600, 0x03},  {38400, 0x03}, {57600, 0x03}, {0, 0x03}};
  for (const Case& c : cases) EXPECT_EQ(FossilDriver::SpeedCode(c.speed), c.al) << c.speed;
}

TEST(FossilBackEnd, AnInitialiseWithoutTheSignatureLeavesTheLinkNotReady) {
  SerialRig rig;
  FossilSpy spy;
  spy.refuse = true;
  spy.Install(rig.hw().cpu);
  rig.link.UseFossil();
  EXPECT_FALSE(rig.link.Open(1));
  EXPECT_FALSE(rig.link.Ready());
  // Port 0 (a drop file that names none) is FOSSIL port FFFFh, which the driver does not serve.
  SerialRig none;
  auto fossil = std::make_unique<FossilDriver>(none.hw().cpu);
  const FossilDriver& driver = *fossil;
  none.link.SetBackend(LinkDriver::kFossil, std::move(fossil));
  none.link.UseFossil();
  EXPECT_FALSE(none.link.Open(0));
  EXPECT_EQ(driver.FossilPort(), 0xFFFF);
  // And a port with nothing on the line is refused by the driver itself.
  SerialRig empty(false);
  empty.link.UseFossil();
  EXPECT_FALSE(empty.link.Open(1));
}

// A purge drops what is still on its way to the caller, down to what the line below the UART
// has not written yet, on either back-end; only the byte in the UART's transmitter goes on.
TEST(SerialPurge, DropsWhatTheLineHasNotWrittenOnEitherBackEnd) {
  struct Case {
    size_t lineHolds;  // bytes the line takes before it is full
    size_t sent;
    std::string after;  // what reaches the caller, "END" sent after the purge
  } cases[] = {
      {1024, 600, "END"},  // all of it in the line
      {100, 150, "xEND"},  // the line full, one byte in the UART, the rest in the driver
  };
  for (LinkDriver driver : {LinkDriver::kInternal, LinkDriver::kFossil}) {
    for (const Case& c : cases) {
      SerialRig rig;
      rig.line->capacity = c.lineHolds;
      rig.line->flushLimit = 0;  // the caller reads nothing for now
      if (driver == LinkDriver::kFossil) rig.link.UseFossil();
      ASSERT_TRUE(rig.link.Open(1));
      rig.link.SetSpeed(2400);
      rig.link.Send(std::string(c.sent, 'x'));
      rig.link.Purge();
      rig.line->flushLimit = SIZE_MAX;
      rig.link.Send("END");
      rig.link.Drain();
      EXPECT_EQ(rig.Received(), c.after) << (driver == LinkDriver::kFossil) << " " << c.sent;
      EXPECT_TRUE(rig.link.Carrier());
    }
  }
}

TEST(FossilBackEnd, ALineThatTakesNothingCountsAsLostAfterTheDriversTimeOut) {
  SerialRig rig;
  rig.line->capacity = 0;
  rig.link.UseFossil();
  ASSERT_TRUE(rig.link.Open(1));
  for (int i = 0; i < 200 && rig.link.Carrier(); ++i) rig.link.Send('x');
  EXPECT_FALSE(rig.link.Carrier());
  int64_t lost = rig.f.clock.nowMs;
  EXPECT_GE(lost, 30'000);
  rig.link.Send('y');
  EXPECT_EQ(rig.f.clock.nowMs, lost);  // no second wait
}

// A door with a caller on COM1 over either back-end, as start-up leaves it.
class Session : public testing::TestWithParam<LinkDriver> {
 protected:
  void SetUp() override {
    auto owned = std::make_unique<fakes::MemoryLine>();
    line = owned.get();
    f.pc.SetLine(1, std::move(owned));
    f.pc.screen.SetWindow(1, 1, 80, 24);
    door.info.localMode = false;
    door.info.ansiOn = true;
    door.info.comPort = 1;
    door.info.baudRate = 2400;
    door.info.timeLeft = 60;
    door.time.startHour = 12;
    if (GetParam() == LinkDriver::kFossil) {
      door.link.UseFossil();
    } else {
      door.link.UseInternal();
    }
    ASSERT_TRUE(door.link.Open(1));
    door.link.SetSpeed(2400);
  }
  bool ScreenHas(const std::string& text) {
    for (int r = 1; r <= f.pc.screen.Rows(); ++r)
      if (f.pc.screen.RowText(r).find(text) != std::string::npos) return true;
    return false;
  }

  fakes::FakePc f;
  fakes::MemoryLine* line = nullptr;
  door::Door door{f.pc, {}};
};

TEST_P(Session, WhatTheDoorSendsArrivesAndWhatTheCallerTypesIsReadInOrder) {
  std::string all;
  for (int c = 0; c < 256; ++c) all.push_back(static_cast<char>(c));
  door::PutText(door, "Hello, caller");
  door::PutLine(door, "");
  for (char c : all) door.link.Send(static_cast<uint8_t>(c));
  line->Type("yes\r");
  EXPECT_EQ(door::GetLine(door), "yes");
  f.pc.Flush();
  EXPECT_EQ(line->received, "Hello, caller\r\n" + all + "yes\r\n");
}

TEST_P(Session, ACarrierDropDuringAWaitEndsTheVisitWithCodeZero) {
  line->carrier = false;
  EXPECT_EQ(fakes::HaltCodeOf([&] { door::GetKey(door); }), 0);
  EXPECT_TRUE(ScreenHas("Carrier Dropped, returning to BBS."));
  door::DoorExit(door);  // drains and closes, though nobody is left on the line
  EXPECT_FALSE(door.link.IsOpen());
  EXPECT_FALSE(f.pc.hardware.cpu.GetVector(kCom1Vector));  // the internal driver's handler gone
}

TEST_P(Session, AHangUpSignalEndsTheVisitAsALostCarrier) {
  platform::RequestHangup();
  std::optional<int> code = fakes::HaltCodeOf([&] { door::GetKey(door); });
  platform::ClearHangup();
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(ScreenHas("Carrier Dropped, returning to BBS."));
}

#ifdef _WIN32
// A shell that ends at once: this test program started again.
MOONFLIP_CHILD_PART(ShellEndsAtOnce) {
  return 0;
}
#endif

TEST_P(Session, TheShellEscapeClosesTheLinkAndOpensItAgain) {
#ifdef _WIN32
  fakes::ScopedVariable comspec("COMSPEC", fakes::SelfPath());
  fakes::ScopedVariable part(fakes::kChildPartVariable, "ShellEndsAtOnce");
#else
  fakes::ScopedVariable comspec("COMSPEC", "/bin/true");
#endif
  door::PutText(door, "before ");
  door::DosShell(door);
  door::PutText(door, "after");
  line->Type("q");
  EXPECT_EQ(door::GetKey(door), 'q');
  f.pc.Flush();
  EXPECT_NE(line->received.find("before "), std::string::npos);
  EXPECT_EQ(line->received.substr(line->received.size() - 5), "after");
  EXPECT_EQ(line->speeds.back(), 2400u);
}

TEST_P(Session, ExitDrainsEverythingBeforeItCloses) {
  std::string screen(3000, '#');
  door::PutText(door, screen.substr(0, 255));
  for (char c : screen) door.link.Send(static_cast<uint8_t>(c));
  door::DoorExit(door);
  f.pc.Flush();
  EXPECT_EQ(line->received, screen.substr(0, 255) + screen);
}

INSTANTIATE_TEST_SUITE_P(BothBackEnds, Session,
                         testing::Values(LinkDriver::kInternal, LinkDriver::kFossil),
                         [](const testing::TestParamInfo<LinkDriver>& info) {
                           return info.param == LinkDriver::kFossil ? "Fossil" : "Internal";
                         });

}  // namespace
