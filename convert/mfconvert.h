// mfconvert: rewrites a v2.3 MOONFLIP.CFG in the v3.0 layout, adding the starting points that it
// asks for, and deletes the v2.3 player file MOONFLIP.USR.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace platform {
class Pc;
}

namespace mfconvert {

// The five v3.0 lines from a v2.3 file's bytes and the typed starting points; nothing when a
// number in lines 2 to 8 is not a whole 16-bit number.
std::optional<std::string> ConvertSettings(const std::string& oldFile, int16_t startingPoints);

// The whole program.
void Run(platform::Pc& pc);

}  // namespace mfconvert
