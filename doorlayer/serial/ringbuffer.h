// The serial link's rings: a receive ring filled by the interrupt handler and a transmit ring
// emptied by it, with the port's status flags that tell a full ring from an empty one.
#pragma once
#include <cstdint>
#include <memory>

namespace door::serial {

// The port's LinkStatus byte.
namespace link_status {
constexpr uint8_t kInputEmpty = 0x01;
constexpr uint8_t kInputFull = 0x02;
constexpr uint8_t kOutputEmpty = 0x04;
constexpr uint8_t kOutputFull = 0x08;
constexpr uint8_t kStart = kInputEmpty | kOutputEmpty;  // 05h: both rings empty
}  // namespace link_status

// An index names the slot last written (write index) or last read (read index): to store or
// take a byte the index is first advanced, wrapping to 0 at the size, and then its slot is used.
// Equal indices mean empty or full; the port's status flags tell which, so a ring holds size
// bytes.
struct RingBuffer {
  std::unique_ptr<uint8_t[]> storage;  // allocated while the port is open
  uint16_t size = 0;
  uint16_t readIndex = 0;
  uint16_t writeIndex = 0;

  // Takes storage of this many bytes, both indices at 0.
  void Allocate(uint16_t bytes);
  // Gives the storage back.
  void Release();
  void Clear() { readIndex = writeIndex = 0; }
  // Advances the write index and stores the byte; true when the ring is now full.
  bool Store(uint8_t byte);
  // Advances the read index and takes its byte; nowEmpty tells whether the ring is now empty.
  uint8_t Take(bool& nowEmpty);
};

}  // namespace door::serial
