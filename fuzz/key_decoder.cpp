// The sysop's terminal's key decoder, fed the fuzzer's bytes; a byte 0xFF (which no terminal
// sends) stands for the escape time-out passing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/terminal/keydecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  platform::KeyDecoder decoder;
  for (size_t i = 0; i < size; ++i) {
    platform::KeyDecoder::Result r = data[i] == 0xFF ? decoder.Expire() : decoder.Feed(data[i]);
    if (r.count < 0 || r.count > 2) std::abort();
    if (r.status == platform::KeyDecoder::Status::kComplete && r.count == 0) std::abort();
  }
  decoder.Expire();
  return 0;
}
