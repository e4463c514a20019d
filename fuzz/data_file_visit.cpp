// One of the game's data files (DATA_FILE, chosen when the target is built) holds the fuzzer's
// bytes; then a caller's whole visit runs over it: the menu, a game with its bets and cards, the
// scores and the farewell, each reading and committing the files.
#include "fuzz_support.h"
#include "game/menu.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fakes::ScratchDir dir;
  fuzzing::PutDoorDirectory(dir);
  dir.Put(DATA_FILE, std::string(fuzzing::Bytes(data, size)));
  fakes::FakePc fake;
  fakes::FakeLine line;
  // No instructions, a game of a bet of 10 with every card turned, the scores, another game,
  // and the farewell.
  for (char c : std::string_view("nP10\r123n123n123nSxP5\r123y1123nQx")) {
    line.incoming.push_back(static_cast<uint8_t>(c));
  }
  door::Door door(fake.pc, {"1"});
  fakes::ConnectFakeLine(door.link, line);
  fuzzing::RunAsProgram(fake, [&] { game::RunDoor(door); });
  return 0;
}
