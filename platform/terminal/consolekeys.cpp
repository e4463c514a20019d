// Windows console key events to BIOS key codes.
#include "platform/terminal/consolekeys.h"

#include "platform/scancodes.h"
#include "platform/screen/cp437.h"

namespace platform {

namespace {

using namespace console;

BiosKey Character(uint8_t code) {
  return BiosKey{{code, 0}, 1};
}

BiosKey Extended(uint8_t scan) {
  return BiosKey{{0, scan}, 2};
}

// The extended keys by their virtual-key codes, on the main keys and the number pad alike.
struct ExtendedKey {
  uint16_t virtualKey;
  uint8_t scan;
};
constexpr ExtendedKey kExtendedKeys[] = {
    {kVkUp, scan::kUp},       {kVkDown, scan::kDown},   {kVkLeft, scan::kLeft},
    {kVkRight, scan::kRight}, {kVkHome, scan::kHome},   {kVkEnd, scan::kEnd},
    {kVkPrior, scan::kPgUp},  {kVkNext, scan::kPgDn},   {kVkInsert, scan::kIns},
    {kVkDelete, scan::kDel},
};

bool IsModifier(uint16_t vk) {
  return vk == kVkShift || vk == kVkControl || vk == kVkMenu || vk == kVkCapital ||
         vk == kVkNumLock || vk == kVkScroll || vk == kVkLeftWin ||
         vk == kVkRightWin || vk == kVkApps || (vk >= kVkLeftShift && vk <= kVkRightMenu);
}

bool IsLetter(char16_t ch) {
  return (ch >= u'A' && ch <= u'Z') || (ch >= u'a' && ch <= u'z');
}

// The character in code page 437; none for a character that it does not have.
BiosKey Typed(char16_t ch) {
  std::optional<uint8_t> byte = Cp437FromCodePoint(ch);
  if (!byte || *byte == 0) return {};
  return Character(*byte);
}

}  // namespace

BiosKey ConsoleKeyToBios(const ConsoleKeyEvent& event) {
  const uint16_t vk = event.virtualKey;
  const char16_t ch = event.character;
  // A character typed as ALT and its number on the number pad arrives with the release of ALT.
  if (!event.down) return vk == kVkMenu && ch != 0 ? Typed(ch) : BiosKey{};
  if (IsModifier(vk)) return {};

  for (const ExtendedKey& key : kExtendedKeys)
    if (key.virtualKey == vk) return Extended(key.scan);
  if (vk >= kVkF1 && vk <= kVkF10) return Extended(static_cast<uint8_t>(scan::kF1 + vk - kVkF1));
  if (vk > kVkF10 && vk <= kVkF24) return {};  // F11 and beyond: the PC's keyboard had none

  const bool alt = (event.controlKeys & (kLeftAlt | kRightAlt)) != 0;
  const bool ctrl = (event.controlKeys & (kLeftCtrl | kRightCtrl)) != 0;
  // CTRL with ALT that types a character is the ALT GR key of a national keyboard (@, {, \ on
  // many): the character.
  if (alt && ctrl && ch != 0) return Typed(ch);
  if (alt) {
    // The letter's key as its virtual-key code names it (the letter on the key cap, whatever
    // the layout), else the letter it typed where the console gives no code.
    if (vk >= 'A' && vk <= 'Z') return Extended(scan::OfAltLetter(static_cast<char>(vk)));
    if (IsLetter(ch)) return Extended(scan::OfAltLetter(static_cast<char>(ch)));
    return {};  // ALT with a key that the PC had no ALT code for
  }
  if (ch == 0) {
    // Wine gives ESC without its character.
    if (vk == kVkEscape) return Character(0x1B);
    if (ctrl) {
      // CTRL-@: the BIOS gave 0 and scan code 3; a lone 0 would read as an extended key's.
      if (vk == '2') return Extended(3);
      if (vk >= 'A' && vk <= 'Z') return Character(static_cast<uint8_t>(vk - 'A' + 1));
    }
    return {};
  }
  return Typed(ch);
}

}  // namespace platform
