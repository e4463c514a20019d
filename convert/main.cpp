// mfconvert: converts the previous release's MOONFLIP.CFG.
#include "convert/mfconvert.h"
#include "platform/pc.h"
#include "platform/program.h"

int main() {
  std::unique_ptr<platform::Pc> pc = platform::MakeHostPc();
  return platform::RunProgram(*pc, [&] { mfconvert::Run(*pc); });
}
