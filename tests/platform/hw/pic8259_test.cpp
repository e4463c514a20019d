/*
 * Plays port scripts against an interrupt controller claimed at ports 20h and 21h, with no CPU or
 * UART involved. Each script is both the input and the expected result: its lines are carried out
 * in order, every read and acknowledge answers with the value really got, and the answers must
 * equal the script.
 */
#include "platform/hw/pic8259.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "port_script.h"

namespace {

using testing::ElementsAreArray;
using testing_support::PlayScript;
using testing_support::ScriptLines;

// The 8259 on a bus. Script actions: `raise N`, `lower N` (input line N); check: `ack VV` (the
// vector the CPU's acknowledge gets) or `ack none`.
std::vector<std::string> Play(std::string_view script) {
  platform::IoBus bus;
  platform::Pic8259 pic;
  bus.Claim(0x20, 2, pic);
  return PlayScript(bus, ScriptLines(script),
                    [&](const std::string& verb, std::istringstream& args,
                        const std::string& text) -> std::string {
                      int irq = 0;
                      if (verb == "raise" || verb == "lower") {
                        args >> irq;
                        pic.SetLine(irq, verb == "raise");
                        return text;
                      }
                      if (verb == "ack") {
                        // An acknowledge is a step as well as a check: it moves the request into
                        // service, so the lines after it depend on it.
                        std::optional<uint8_t> vector = pic.Acknowledge();
                        if (!vector) return "ack none";
                        char hex[8];
                        // Two upper-case digits, since the script is compared as text: IRQ 4 gives
                        // vector 08h + 4, written 0C.
                        std::snprintf(hex, sizeof hex, "%02X", *vector);
                        return std::string("ack ") + hex;
                      }
                      // Differs from the script's line, so a mistyped verb fails the test.
                      return "unknown: " + text;
                    });
}

void ExpectScript(std::string_view script) {
  EXPECT_THAT(Play(script), ElementsAreArray(ScriptLines(script))) << script;
}

// A set mask bit closes its line: F8h leaves 0 to 2 open, and E8h clears bit 4 as well.
TEST(Pic8259, MaskedRequestsWaitAndEdgesLatch) {
  ExpectScript(R"(
    in 021 F8      # as the BIOS left it: only timer, keyboard and cascade open
    raise 4
    out 020 0A     # read the request register
    in 020 10
    ack none       # masked
    out 021 E8     # open IRQ 4
    ack 0C
    in 020 00      # the acknowledge took the request
    out 020 0B     # read the in-service register
    in 020 10
    raise 4        # still high: no new edge, no new request
    out 020 20
    ack none
    in 021 E8
  )");
}

// The in-service register has a bit for each line: 18h is IRQ 3 and 4 together, and 10h is what
// remains once IRQ 3 has ended.
TEST(Pic8259, InServiceBlocksEqualAndLowerUntilEndOfInterrupt) {
  ExpectScript(R"(
    out 021 E0     # IRQ 0 to 4 open
    raise 4
    ack 0C
    lower 4
    raise 4        # a second edge while the first is in service
    ack none       # waits for the end of interrupt
    raise 3
    ack 0B         # a higher priority goes ahead
    ack none
    out 020 0B
    in 020 18
    out 020 20     # ends the highest in service, IRQ 3
    in 020 10
    ack none       # 4 is still in service
    out 020 20
    ack 0C         # now the second edge of 4
    out 020 64     # a specific end of interrupt for 4
    in 020 00
    ack none
  )");
}

TEST(Pic8259, InitialisationWordsAreIgnored) {
  ExpectScript(R"(
    out 021 E8
    out 020 11     # ICW1, cascade, ICW4 wanted
    out 021 08     # ICW2, ICW3 and ICW4: not taken as masks
    out 021 04
    out 021 01
    in 021 E8
    out 021 FF     # the next write is the mask again
    in 021 FF
  )");
}

}  // namespace
