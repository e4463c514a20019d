// The caller's key and line input: the fuzzer's bytes are what the caller types, read by key,
// line and number in turns that the bytes themselves choose, until the caller's time is up.
#include "doorlayer/console.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  fakes::FakePc fake;
  fakes::FakeLine line;
  for (size_t i = 1; i < size; ++i) line.incoming.push_back(data[i]);
  door::Door door(fake.pc, {"1"});
  door.info.localMode = false;
  door.info.ansiOn = (data[0] & 4) != 0;
  door.info.timeLeft = 1;
  fakes::ConnectFakeLine(door.link, line);
  uint8_t turn = data[0];
  fuzzing::RunAsProgram(fake, [&] {
    while (!line.incoming.empty()) {
      switch (turn++ % 3) {
        case 0:
          door::GetKey(door);
          break;
        case 1:
          door::GetLine(door);
          break;
        default:
          door::GetNumber(door);
          break;
      }
    }
  });
  return 0;
}
