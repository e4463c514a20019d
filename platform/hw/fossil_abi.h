// What a FOSSIL driver answers to, shared by the driver at interrupt 14h and the door's calls of
// it: the vector, the function numbers in AH, the signature of a successful initialise and the
// status bits of functions 00h to 03h. The port goes in DX (0 = COM1).
#pragma once
#include <cstdint>

namespace platform::fossil {

constexpr uint8_t kVector = 0x14;
constexpr uint16_t kSignature = 0x1954;  // AX after a successful initialise

// Functions, in AH.
enum Function : uint8_t {
  kSetSpeed = 0x00,          // speed and line format from AL
  kTransmitWithWait = 0x01,  // send AL
  kReceiveWithWait = 0x02,   // a character into AL
  kStatus = 0x03,
  kInitialise = 0x04,
  kDeinitialise = 0x05,
  kFlushOutput = 0x08,  // wait until output has gone
  kPurgeOutput = 0x09,  // drop output not yet sent
};
constexpr uint8_t kMaxFunction = kPurgeOutput;  // BX after a successful initialise

// The status word: AH from the line status, AL from the modem status.
namespace Status {
constexpr uint8_t kDataReady = 0x01;    // AH bit 0
constexpr uint8_t kOverrun = 0x02;      // AH bit 1
constexpr uint8_t kOutputRoom = 0x20;   // AH bit 5: room in the output buffer
constexpr uint8_t kOutputEmpty = 0x40;  // AH bit 6: output buffer and transmitter empty
constexpr uint8_t kTimedOut = 0x80;     // AH bit 7: a call with wait gave up
constexpr uint8_t kAlwaysSet = 0x08;    // AL bit 3
constexpr uint8_t kCarrier = 0x80;      // AL bit 7: data carrier detect
}  // namespace Status

}  // namespace platform::fossil
