// The number rule shared by the control file, the command line, the drop files and typed
// numbers.
#include "doorlayer/numbers.h"

#include <limits>
#include <optional>

namespace door {

namespace {

// Value of a digit in the given base, or -1 when the character is not one.
int DigitValue(char c, int base) {
  int v = -1;
  if (c >= '0' && c <= '9')
    v = c - '0';
  else if (c >= 'A' && c <= 'F')
    v = c - 'A' + 10;
  else if (c >= 'a' && c <= 'f')
    v = c - 'a' + 10;
  return v < base ? v : -1;
}

// The number that the text holds, or nothing when it holds none.
std::optional<int32_t> ReadNumber(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int base = 10;
  if (i < text.size() && text[i] == '$') {
    base = 16;
    ++i;
  }
  if (i == text.size()) return std::nullopt;  // no digits at all
  // The magnitude may reach 2^31 only for a negative number; one step past that is overflow.
  const int64_t limit = negative ? -static_cast<int64_t>(std::numeric_limits<int32_t>::min())
                                 : std::numeric_limits<int32_t>::max();
  int64_t value = 0;
  for (; i < text.size(); ++i) {
    int d = DigitValue(text[i], base);
    if (d < 0) return std::nullopt;
    value = value * base + d;
    if (value > limit) return std::nullopt;
  }
  return static_cast<int32_t>(negative ? -value : value);
}

}  // namespace

int32_t TextToNumber(std::string_view text) {
  return ReadNumber(text).value_or(0);
}

bool IsNumber(std::string_view text) {
  return ReadNumber(text).has_value();
}

}  // namespace door
