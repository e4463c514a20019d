/*
 * Routes each byte access to the device whose claimed range covers the port, as an offset into
 * that range.
 */
#include "platform/hw/iobus.h"

#include <cstdio>

namespace platform {

void IoBus::Claim(uint16_t first, uint16_t count, IoDevice& device) {
  // Only the address is kept, so the device must outlive its use here.
  ranges_.push_back({first, count, &device});
}

const IoBus::Range* IoBus::Find(uint16_t port) const {
  for (auto it = ranges_.rbegin(); it != ranges_.rend(); ++it) {
    // With first 3F8h and count 8, port 3FFh gives 7 and matches; 400h gives 8 and does not.
    if (port >= it->first && port - it->first < it->count) return &*it;
  }
  return nullptr;
}

uint8_t IoBus::In8(uint16_t port) {
  const Range* range = Find(port);
  uint8_t value = range ? range->device->Read(port - range->first) : 0xFF;
  Record("in", port, value);
  return value;
}

void IoBus::Out8(uint16_t port, uint8_t value) {
  // Recorded before the device acts, so any access its Write makes in turn comes later in the
  // trace.
  Record("out", port, value);
  if (const Range* range = Find(port)) range->device->Write(port - range->first, value);
}

// Ports are written with at least three hex digits, as the PC's port addresses read (020, 3F8).
void IoBus::Record(const char* what, uint16_t port, uint8_t value) {
  if (!trace) return;
  // The longest line, `out FFFF FF`, needs 12 bytes with its null.
  char line[16];
  std::snprintf(line, sizeof line, "%s %03X %02X", what, port, value);
  trace->push_back(line);
}

}  // namespace platform
