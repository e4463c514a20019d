// The PC's I/O port space: devices claim ranges of ports, the CPU side reads and writes bytes.
// A port that no device claims reads FFh (nothing drives the data lines) and ignores writes.
// An optional trace records every access as a line, `out 3FB 83` or `in 3FD 60`, for tests.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// A device on the bus. Ports are passed as offsets from the start of the device's range.
class IoDevice {
 public:
  virtual ~IoDevice() = default;
  virtual uint8_t Read(uint16_t offset) = 0;
  virtual void Write(uint16_t offset, uint8_t value) = 0;
};

class IoBus {
 public:
  // Gives the device the ports first to first + count - 1. A later claim of the same port wins.
  void Claim(uint16_t first, uint16_t count, IoDevice& device);

  uint8_t In8(uint16_t port);
  void Out8(uint16_t port, uint8_t value);

  // When set, every access appends one line to it.
  std::vector<std::string>* trace = nullptr;

 private:
  struct Range {
    uint16_t first;
    uint16_t count;
    IoDevice* device;
  };
  const Range* Find(uint16_t port) const;
  void Record(const char* what, uint16_t port, uint8_t value);

  std::vector<Range> ranges_;
};

}  // namespace platform
