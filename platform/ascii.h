// ASCII's letter case, the same whatever the locale: names, keywords and typed keys are
// upper-cased by this rule alone, a to z made A to Z and every other byte kept as it is (code
// page 437's accented letters too, as DOS kept them).
#pragma once
#include <string>
#include <string_view>

namespace platform {

// The letter a to z made A to Z; any other byte unchanged.
constexpr char UpperCase(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// The text with its letters a to z made A to Z; every other byte unchanged.
inline std::string UpperCase(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = UpperCase(c);
  return upper;
}

}  // namespace platform
