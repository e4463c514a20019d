// Windows console key events to BIOS key codes. The console reports every key press and release
// with the key's virtual-key code, its scan code, the state of the modifier keys and the
// character it typed (UTF-16); the BIOS gave a character code, or 0 followed by the PC scan code
// of an extended key. The same keys come out as from a terminal (keydecoder.h): ALT with a
// letter, the arrows, F1 to F10, Home, End, PgUp, PgDn, Ins and Del, with SHIFT, CTRL and ALT on
// those keys taken off, and characters in code page 437.
//
// A pure function of the event, so that it is tested anywhere; the console's own values are
// spelled out here as Windows defines them.
#pragma once
#include <array>
#include <cstdint>

#include "platform/face/sysconsole.h"

namespace platform {

namespace console {
// The modifier state bits of a key event.
constexpr uint32_t kRightAlt = 0x0001, kLeftAlt = 0x0002, kRightCtrl = 0x0004,
                   kLeftCtrl = 0x0008, kShift = 0x0010, kNumLock = 0x0020, kEnhanced = 0x0100;
// Virtual-key codes that the table names; letters and digits are their ASCII capitals.
constexpr uint16_t kVkBack = 0x08, kVkShift = 0x10, kVkControl = 0x11, kVkMenu = 0x12,
                   kVkCapital = 0x14, kVkEscape = 0x1B, kVkPrior = 0x21,
                   kVkNext = 0x22, kVkEnd = 0x23, kVkHome = 0x24, kVkLeft = 0x25, kVkUp = 0x26,
                   kVkRight = 0x27, kVkDown = 0x28, kVkInsert = 0x2D, kVkDelete = 0x2E,
                   kVkLeftWin = 0x5B, kVkRightWin = 0x5C, kVkApps = 0x5D, kVkF1 = 0x70,
                   kVkF10 = 0x79, kVkF24 = 0x87, kVkNumLock = 0x90, kVkScroll = 0x91,
                   kVkLeftShift = 0xA0, kVkRightMenu = 0xA5;
}  // namespace console

// One key event as the console gives it (sysconsole.h).
using ConsoleKeyEvent = sys::ConsoleKey;

// The BIOS codes of one press: none, a character code, or 0 and a scan code.
struct BiosKey {
  std::array<uint8_t, 2> codes{};
  int count = 0;
  bool operator==(const BiosKey&) const = default;
};

// The codes of one press of the event's key (the caller repeats it for the event's count).
// Releases give none, except the release of ALT that ends a character typed as ALT and its code
// on the number pad, which gives that character; so do the modifier keys themselves.
BiosKey ConsoleKeyToBios(const ConsoleKeyEvent& event);

}  // namespace platform
