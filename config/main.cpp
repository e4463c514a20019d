// mfconfig: the configuration utility of the Moonflip door.
#include "config/mfconfig.h"
#include "platform/pc.h"
#include "platform/program.h"

int main() {
  std::unique_ptr<platform::Pc> pc = platform::MakeHostPc();
  return platform::RunProgram(*pc, [&] { mfconfig::Run(*pc); });
}
