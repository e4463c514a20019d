// moonflip: the door program.
#include <memory>
#include <string>
#include <vector>

#include "doorlayer/door.h"
#include "game/menu.h"
#include "platform/hangup.h"
#include "platform/pc.h"
#include "platform/program.h"

int main(int argc, char** argv) {
  std::unique_ptr<platform::Pc> pc = platform::MakeHostPc();
  // A hang-up or the BBS's termination ends the visit as a lost carrier, through the exit steps.
  platform::CatchHangupSignals();
  std::vector<std::string> args(argv + 1, argv + argc);
  // The door outlives the program's body: its exit step runs after the body has ended.
  door::Door door(*pc, args);
  return platform::RunProgram(*pc, [&] { game::RunDoor(door); });
}
