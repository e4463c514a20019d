// Code page 437, the PC's character set, as Unicode: the glyph of every byte in UTF-8 (the PC
// showed the control codes 1 to 31 and 127 as symbols too), and the byte of a code point.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The UTF-8 text of the byte's glyph. 0 and 255 (a blank and a no-break space on the PC) are a
// plain space, so no control character or invisible code point ever reaches a terminal.
std::string_view Cp437Glyph(uint8_t byte);

// The byte whose glyph is this code point, if code page 437 has one. ASCII maps to itself; the
// no-break space U+00A0 gives 255.
std::optional<uint8_t> Cp437FromCodePoint(char32_t codePoint);

// UTF-8 text as code page 437 text: each character as its byte, and "?" for a character the
// code page lacks, for a glyph that stands on a control code (01h to 1Fh, 7Fh) and for each
// byte that is not well-formed UTF-8.
std::string Cp437TextFromUtf8(std::string_view text);

}  // namespace platform
