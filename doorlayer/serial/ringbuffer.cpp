// The ring rule: advance, wrap at the size, then use the slot.
#include "doorlayer/serial/ringbuffer.h"

namespace door::serial {

namespace {

uint16_t Advance(uint16_t index, uint16_t size) {
  ++index;
  return index >= size ? 0 : index;
}

}  // namespace

void RingBuffer::Allocate(uint16_t bytes) {
  storage = std::make_unique<uint8_t[]>(bytes);
  size = bytes;
  Clear();
}

void RingBuffer::Release() {
  storage.reset();
}

bool RingBuffer::Store(uint8_t byte) {
  writeIndex = Advance(writeIndex, size);
  storage[writeIndex] = byte;
  return writeIndex == readIndex;
}

uint8_t RingBuffer::Take(bool& nowEmpty) {
  readIndex = Advance(readIndex, size);
  uint8_t byte = storage[readIndex];
  nowEmpty = readIndex == writeIndex;
  return byte;
}

}  // namespace door::serial
