// The screen-file display: the first byte tells how many of the next bytes the caller types
// (answers at the page prompts, pause and abort keys); the rest is the screen file.
#include "doorlayer/showfile.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes = fuzzing::Bytes(data, size);
  size_t keys = bytes.empty() ? 0 : std::min<size_t>(static_cast<uint8_t>(bytes[0]), size - 1);
  fakes::ScratchDir dir;
  dir.Put("SCREEN.ANS", std::string(bytes.substr(keys + (size > 0 ? 1 : 0))));
  fakes::FakePc fake;
  fakes::FakeLine line;
  for (char c : bytes.substr(size > 0 ? 1 : 0, keys)) line.incoming.push_back(c);
  door::Door door(fake.pc, {"1"});
  door.info.localMode = false;
  door.info.ansiOn = true;
  door.info.graphicsLevel = 3;
  door.info.timeLeft = 2;
  fakes::ConnectFakeLine(door.link, line);
  fuzzing::RunAsProgram(fake, [&] { door::ShowFile(door, "SCREEN.ANS"); });
  return 0;
}
