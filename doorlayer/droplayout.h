// What the first lines of each text drop file must look like, so that a file of another kind
// saved under its name (a DORINFO1.DEF written as DOOR.SYS) is refused rather than read as a
// caller with no name and no time. Only lines that every writer of the format fills with the
// same kind of value are looked at (a port, a number); an empty or missing line passes, as a
// short file reads as empty lines. The PCBOARD.SYS records are bytes and are not looked at.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace door {

// The first line that breaks the layout: its number, what it holds, and what was expected there.
struct LayoutBreak {
  int line = 0;
  std::string found;
  std::string expected;
};

// Nothing when the drop file of bbsType keeps its layout or the type has no text layout to
// check; else the first line of bytes that breaks it.
platform::Result<void, LayoutBreak> CheckDropLayout(uint8_t bbsType, std::string_view bytes);

}  // namespace door
