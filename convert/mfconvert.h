// mfconvert: rewrites a v2.3 MOONFLIP.CFG in the v3.0 layout, adding the starting points that it
// asks for, and deletes the v2.3 player file MOONFLIP.USR.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {
class Pc;
}

namespace mfconvert {

// The five v3.0 lines from a v2.3 file's bytes and the typed starting points; nothing when a
// number in lines 2 to 8 is not a whole 16-bit number.
std::optional<std::string> ConvertSettings(const std::string& oldFile, int16_t startingPoints);

// Whether a settings file's bytes are already in the present layout: exactly five lines that
// hold anything, each one whole number with nothing but blanks around it, as mfconfig and this
// program write it. Lines, blanks and numbers are the door's, as it reads the file at start-up
// (CR LF, LF or CR ends a line). The old layout begins with a text line and has eight lines.
bool InPresentLayout(std::string_view file);

// The whole program.
void Run(platform::Pc& pc);

}  // namespace mfconvert
