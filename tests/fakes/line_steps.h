// The steps of the tests of a line over the system's own descriptors or handles, on every
// system: taking what has come, and putting while the line has room.
#pragma once
#include <cstddef>
#include <string>

#include "platform/face/line.h"

namespace fakes {

// Every byte the line holds now.
inline std::string TakeAll(platform::Line& line) {
  std::string got;
  while (line.ByteReady()) got += static_cast<char>(line.TakeByte());
  return got;
}

// Puts text while the line has room; the number of bytes taken.
inline size_t PutWhileRoom(platform::Line& line, const std::string& text) {
  size_t put = 0;
  while (put < text.size() && line.OutputRoom()) line.PutOutput(text[put++]);
  return put;
}

}  // namespace fakes
