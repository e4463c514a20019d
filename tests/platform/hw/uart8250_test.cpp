/*
 * Drives a UART through its ports as a driver would, and checks registers, interrupts and the
 * bytes that reach an in-memory line. Scripts mix port accesses with actions on the line and on
 * the UART; the answers must equal the script's own lines. Time passes only through `service`,
 * which stands for one pass of the machine: between passes the UART moves bytes or notices the
 * line's state only when a port is accessed or a byte is pushed in.
 */
#include "platform/hw/uart8250.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "fakes/memory_line.h"
#include "port_script.h"

namespace {

using testing::ElementsAre;
using testing::ElementsAreArray;
using testing_support::PlayScript;
using testing_support::ScriptLines;

// COM1's UART on a bus with an in-memory line attached and its IRQ output watched. Script
// actions: `service`, `type TEXT` (the caller sends), `arrive XX` (a byte pushed in from the
// line), `carrier 0|1`, `capacity N` (of the line's output buffer), `detach`; checks: `irq 0|1`,
// `sent TEXT` (all the line has been given), `speed N` (the last speed set), `waiting N` (bytes
// still in the line).
struct Com1 {
  platform::IoBus bus;
  platform::Uart8250 uart;
  fakes::MemoryLine line;
  bool irq = false;

  Com1() {
    bus.Claim(0x3F8, 8, uart);
    // The callback keeps a pointer to this object, so a Com1 must stay where it was built.
    uart.SetIrqOutput([this](bool level) { irq = level; });
    // Attaching counts as a rise of the carrier, so each script starts with a modem status change
    // pending: the first read of 3FEh gives 88h, carrier (80h) plus its change bit (08h).
    uart.SetLine(&line);
  }

  std::vector<std::string> Play(std::string_view script) {
    return PlayScript(bus, ScriptLines(script),
                      [this](const std::string& verb, std::istringstream& args,
                             const std::string& text) -> std::string {
                        std::string rest;
                        // Takes the whole remainder, so TEXT may hold blanks inside; a verb
                        // without an argument leaves it empty.
                        std::getline(args >> std::ws, rest);
                        if (verb == "service") {
                          uart.Service();
                        } else if (verb == "type") {
                          line.Type(rest);
                        } else if (verb == "arrive") {
                          uart.Arrive(static_cast<uint8_t>(std::stoi(rest, nullptr, 16)));
                        } else if (verb == "carrier") {
                          // Changes the line alone; the UART finds out at the next `service` or
                          // read of 3FEh.
                          line.carrier = rest == "1";
                        } else if (verb == "capacity") {
                          line.capacity = std::stoul(rest);
                        } else if (verb == "detach") {
                          uart.SetLine(nullptr);
                        } else if (verb == "irq") {
                          return "irq " + std::to_string(irq);
                        } else if (verb == "sent") {
                          // Counts what the line still buffers too. The text adds up over the
                          // script and is not cleared by the check.
                          line.Flush();
                          // Script lines lose their trailing blanks, so with nothing sent the
                          // answer must be the bare word to match.
                          return line.received.empty() ? "sent" : "sent " + line.received;
                        } else if (verb == "speed") {
                          return "speed " + (line.speeds.empty()
                                                 ? std::string("none")
                                                 : std::to_string(line.speeds.back()));
                        } else if (verb == "waiting") {
                          // A byte already in the UART's receive buffer is not counted: after
                          // `type XYZ` and one `service`, 2 are waiting.
                          return "waiting " + std::to_string(line.input.size());
                        } else {
                          return "unknown: " + text;
                        }
                        return text;
                      });
  }
};

void ExpectScript(std::string_view script) {
  // A fresh UART and line for each script, so nothing pending carries over from another.
  Com1 com;
  EXPECT_THAT(com.Play(script), ElementsAreArray(ScriptLines(script))) << script;
}

// Bit 7 of 3FBh decides what 3F8h and 3F9h mean: with 83h they are the divisor's low and high
// byte, with 03h data and interrupt enable. The divisor's high byte is already 0 here, so writing
// 30h (48) gives 115200 / 48 = 2400 at once.
TEST(Uart8250, RegistersAndTheDivisorLatch) {
  ExpectScript(R"(
    in 3FD 60      # THR and transmitter empty
    in 3FA 01      # nothing pending
    in 3FE 88      # the carrier came up when the line was attached
    in 3FE 80      # and its change bit went with the read
    out 3FF 5A
    in 3FF 5A      # scratch
    out 3FB 83     # divisor latch, 8 bits no parity 1 stop
    out 3F8 30
    speed 2400     # every latch write tells the line
    out 3F9 00
    in 3F8 30
    in 3F9 00
    in 3FB 83
    out 3FB 03
    out 3F9 FF
    in 3F9 0F      # IER keeps four bits
    out 3FC FF
    in 3FC 1F      # MCR five
    in 3FB 03
  )");
}

TEST(Uart8250, DivisorGivesTheLineSpeed) {
  struct Case {
    uint8_t high, low;
    // 115200 divided by the 16-bit divisor: 0180h is 384, giving 300. Divisor 0 counts as 65536,
    // and 1.75 is cut to 1.
    uint32_t speed;
  } cases[] = {{0x01, 0x80, 300},   {0x00, 0x30, 2400},   {0x00, 0x0C, 9600},
               {0x00, 0x03, 38400}, {0x00, 0x01, 115200}, {0x00, 0x00, 1}};  // 0 is 65536
  for (const Case& c : cases) {
    Com1 com;
    com.bus.Out8(0x3FB, 0x83);
    com.bus.Out8(0x3F9, c.high);
    com.bus.Out8(0x3F8, c.low);
    com.bus.Out8(0x3FB, 0x03);
    ASSERT_FALSE(com.line.speeds.empty());
    // Each half written reports a speed, the first from the new high byte with the old low one, so
    // only the last report counts.
    EXPECT_EQ(com.line.speeds.back(), c.speed) << int(c.low);
  }
}

// Reading 3FAh acknowledges only the THR-empty cause; the others stay until their own register is
// read: 3FDh for the overrun, 3F8h for data, 3FEh for the modem lines. That is why 04 shows up
// twice, once for 'C' and once for 'B'.
TEST(Uart8250, InterruptIdentificationInPriorityOrder) {
  ExpectScript(R"(
    type AB
    out 3FC 08     # OUT2
    out 3F9 0F     # every interrupt enabled
    service        # 'A' into the receive buffer
    arrive 43      # 'C' pushed in on a full buffer: overrun
    irq 1
    in 3FA 06      # line status first
    in 3FD 63      # data ready, overrun, THR and transmitter empty
    in 3FD 61      # the read cleared the overrun
    in 3FA 04      # then received data
    in 3F8 43      # the newer byte won
    in 3FA 04      # 'B' came in at once
    in 3F8 42
    in 3FA 02      # then THR empty, acknowledged by this read
    in 3FA 00      # then modem status: the carrier's change
    in 3FE 88
    in 3FA 01
    irq 0
  )");
}

TEST(Uart8250, ThrEmptyInterruptIsRaisedByEveryIerWriteAndByEmptying) {
  ExpectScript(R"(
    out 3FC 08
    out 3F9 02     # enabling it while THR is empty raises it
    irq 1
    in 3FA 02
    in 3FA 01      # reading it acknowledged it
    irq 0
    out 3F9 00     # a handler's double write: off ...
    out 3F9 02     # ... and on again raises it again
    irq 1
    in 3FA 02
    out 3F8 41     # a byte goes to the line and THR is empty again: raised again
    in 3FA 02
    out 3F8 42
    out 3F9 02
    in 3FD 60
    sent AB
    out 3FC 00     # without OUT2 the IRQ line stays low
    irq 0
    in 3FA 02      # though the cause is still there
  )");
}

// A status of 00 means that neither THR nor the transmitter is empty. The held byte is tried again
// at each `service`, and the interrupt comes when it leaves, not when it is written.
TEST(Uart8250, ThrHeldWhileTheLineHasNoRoom) {
  ExpectScript(R"(
    capacity 0
    out 3FC 08
    out 3F9 02
    in 3FA 02
    out 3F8 41     # no room: the byte stays in THR
    in 3FD 00
    in 3FA 01      # no interrupt until it has gone
    irq 0
    service
    in 3FD 00
    sent           # nothing reached the line
    capacity 1
    service        # room: the byte moves, THR is empty again with its interrupt
    in 3FD 60
    irq 1
    in 3FA 02
    sent A
  )");
}

// Two things fill the buffer: a `service` that finds it empty, and the read of 3F8h that empties
// it. So one pass is enough for a handler to read XYZ in a row.
TEST(Uart8250, ReceiveBufferRefilledOneByteAtATime) {
  ExpectScript(R"(
    type XYZ
    in 3FD 60      # nothing until the machine's next pass
    service
    in 3FD 61
    waiting 2
    service        # a pass takes no more while the buffer is full
    waiting 2
    out 3FB 83
    in 3F8 0C      # the latch is read, not the buffer
    out 3FB 03
    in 3F8 58
    in 3FD 61      # the next byte came in with the read
    waiting 1
    in 3F8 59
    in 3F8 5A
    in 3FD 60
    in 3F8 5A      # an empty buffer reads its last byte again
  )");
}

TEST(Uart8250, CarrierAndModemStatusChanges) {
  ExpectScript(R"(
    out 3FC 08
    out 3F9 08
    irq 1          # the carrier's rise at attach is pending
    in 3FE 88
    irq 0
    carrier 0
    service
    irq 1
    in 3FA 00
    in 3FE 08      # carrier gone, with its change bit
    in 3FE 00      # change bits are cleared by the read
    irq 0
    carrier 1
    in 3FE 88      # a read sees the line as it is now
    detach
    in 3FE 08      # no line: no carrier
    out 3F8 41     # and written bytes go nowhere
    in 3FD 60
    sent
  )");
}

// A flood on the line cannot keep a handler that reads until the buffer is empty going
// forever: a pass takes at most kReceiveBurst bytes, the rest wait in the line.
TEST(Uart8250, ReceiveBurstBetweenPassesIsBounded) {
  Com1 com;
  com.line.Type(std::string(platform::Uart8250::kReceiveBurst + 100, 'x'));
  for (int pass = 0; pass < 2; ++pass) {
    com.uart.Service();
    int read = 0;
    // Ends only because the refill after a read stops at the pass's limit; without it the first
    // pass would read all kReceiveBurst + 100 bytes.
    while (com.bus.In8(0x3FD) & 0x01) {
      com.bus.In8(0x3F8);
      ++read;
    }
    EXPECT_EQ(read, pass == 0 ? platform::Uart8250::kReceiveBurst : 100);
  }
  EXPECT_TRUE(com.line.input.empty());
}

}  // namespace
