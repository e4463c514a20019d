// One drop-file reader over the fuzzer's bytes; the reader is chosen when the target is built
// (DROP_READER names its function).
#include "doorlayer/bbsdev.h"
#include "doorlayer/dropreaders.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fakes::FakePc fake;
  door::DoorInfo info;
  fuzzing::RunAsProgram(fake, [&] { (void)door::DROP_READER(fuzzing::Bytes(data, size), info); });
  return 0;
}
