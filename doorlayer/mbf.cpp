// Decoding of Microsoft Binary Format single-precision numbers.
#include "doorlayer/mbf.h"

#include <cmath>

namespace door {

double MbfSingleToDouble(std::string_view bytes) {
  if (bytes.size() < 4) return 0.0;
  const auto byte = [&](int i) { return static_cast<uint32_t>(static_cast<uint8_t>(bytes[i])); };
  const uint32_t exponent = byte(3);
  if (exponent == 0) return 0.0;
  const bool negative = (byte(2) & 0x80) != 0;
  const uint32_t fraction = ((byte(2) & 0x7F) << 16) | (byte(1) << 8) | byte(0);
  // 1.m times two to the unbiased exponent; every such value fits a double exactly.
  const double mantissa = 1.0 + static_cast<double>(fraction) / 8388608.0;  // 2^23
  const double value = std::ldexp(mantissa, static_cast<int>(exponent) - 129);
  return negative ? -value : value;
}

}  // namespace door
