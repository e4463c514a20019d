// The local ANSI interpreter, music strings among what it is given, drawing on the fake
// machine's text screen.
#include "doorlayer/localansi.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fakes::FakePc fake;
  door::LocalAnsi ansi;
  fuzzing::RunAsProgram(fake, [&] { ansi.Put(fake.pc, fuzzing::Bytes(data, size)); });
  return 0;
}
