// The door layer's one number rule.
#pragma once
#include <cstdint>
#include <string_view>

namespace door {

// Leading spaces skipped; an optional "+" or "-"; then decimal digits, or "$" and hexadecimal
// digits. Anything else (a trailing space included), an empty text or a value that does not fit
// in 32 bits signed gives 0.
int32_t TextToNumber(std::string_view text);
// True when the text holds a number by that rule ("0", " +7", "$1F"), so that a 0 read from it
// is a real 0.
bool IsNumber(std::string_view text);

}  // namespace door
