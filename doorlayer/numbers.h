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

// The low bits of a number, as the 8- and 16-bit fields of the records and files keep it.
constexpr uint8_t Low8(int32_t value) {
  return static_cast<uint8_t>(value & 0xFF);
}
constexpr uint16_t Low16(int32_t value) {
  return static_cast<uint16_t>(value & 0xFFFF);
}
constexpr int16_t Signed16(int32_t value) {
  return static_cast<int16_t>(Low16(value));
}

}  // namespace door
