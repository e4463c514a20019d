// What the fuzz targets share: a door on the fake machine, in a scratch directory, whose run
// ends in any of the ways a program ends.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "doorlayer/door.h"
#include "fakes/fake_link.h"
#include "fakes/fake_pc.h"
#include "fakes/scratch_dir.h"
#include "platform/program.h"

namespace fuzzing {

// The fuzzer's bytes as text.
inline std::string_view Bytes(const uint8_t* data, size_t size) {
  return std::string_view(reinterpret_cast<const char*>(data), size);
}

// Runs the body as a program runs: an end by Halt or a run-time error is one of its ways out.
// The exit steps run too, as at every end.
inline void RunAsProgram(fakes::FakePc& fake, const std::function<void()>& body) {
  (void)fakes::HaltCodeOf(body);
  (void)fakes::HaltCodeOf([&] { fake.pc.exitSteps.Run(); });
}

// A DOOR.SYS of a caller with a few minutes left, on COM1.
inline constexpr const char* kDoorSys =
    "COM1:\r\n19200\r\n8\r\n1\r\n19200\r\nY\r\nY\r\nY\r\nY\r\nMary Ann Smith\r\n"
    "Springfield, IL\r\n555\r\n555\r\nSECRET\r\n110\r\n42\r\n01/15/93\r\n300\r\n5\r\nGR\r\n";

// The door directory of a whole visit: control file, settings and the drop file. A target puts
// its own bytes over one of them afterwards.
inline void PutDoorDirectory(fakes::ScratchDir& dir) {
  dir.Put("MOONFLIP.CTL", "BBSTYPE DOORSYS\r\nSTATUS ON\r\n");
  dir.Put("MOONFLIP.CFG", "500\r\n3\r\n2\r\n50\r\n1000\r\n");
  dir.Put("DOOR.SYS", kDoorSys);
}

}  // namespace fuzzing
