// Single-precision numbers in the old Microsoft Binary Format, as some BBS programs store times.
#pragma once
#include <cstdint>
#include <string_view>

namespace door {

// The value of four bytes in that format: bytes 0 to 2 the mantissa, low byte first, with the
// sign in the top bit of byte 2 and the hidden leading 1 implied; byte 3 the exponent, biased by
// 129 for a mantissa of the form 1.m. An exponent of 0 is the value 0 whatever the mantissa.
// Fewer than four bytes give 0.
double MbfSingleToDouble(std::string_view bytes);

}  // namespace door
