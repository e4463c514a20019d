// The control file and the command line: the bytes up to the first NUL are MOONFLIP.CTL, the
// rest the door's arguments, one a line. The door reads its settings as at start-up.
#include "doorlayer/settings.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes = fuzzing::Bytes(data, size);
  size_t nul = bytes.find('\0');
  std::string_view control = bytes.substr(0, nul);
  std::vector<std::string> args;
  if (nul != std::string_view::npos) {
    std::string_view rest = bytes.substr(nul + 1);
    while (!rest.empty()) {
      size_t end = rest.find('\n');
      args.emplace_back(rest.substr(0, end));
      rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
  }
  fakes::ScratchDir dir;
  dir.Put("MOONFLIP.CTL", std::string(control));
  fakes::FakePc fake;
  door::Door door(fake.pc, args);
  fuzzing::RunAsProgram(fake, [&] { door::LoadDoorSettings(door, "MOONFLIP.CTL"); });
  return 0;
}
