/*
 * Checks how one console key event becomes the codes a BIOS keyboard read would give: one code for
 * a character, 0 and a scan code for an extended key, or none. A table of presses covers
 * characters, control and ALT combinations, cursor and function keys, and keys that type nothing.
 * Releases are tested apart, since only one kind of release gives a code. Each event is converted
 * by itself, with no state carried between cases.
 */
#include "platform/terminal/consolekeys.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using platform::ConsoleKeyEvent;
using platform::ConsoleKeyToBios;
namespace console = platform::console;

// Copies only the first count entries, so unused places in the key's storage are not compared. A
// count of 0 gives an empty list, meaning no key.
std::vector<int> Codes(const ConsoleKeyEvent& event) {
  platform::BiosKey key = ConsoleKeyToBios(event);
  return std::vector<int>(key.codes.begin(), key.codes.begin() + key.count);
}

// Leaves down at its default, which the table of presses relies on; the release cases set it to
// false themselves.
ConsoleKeyEvent Press(uint16_t vk, uint16_t scan, char16_t ch, uint32_t control = 0) {
  ConsoleKeyEvent e;
  e.virtualKey = vk;
  e.scanCode = scan;
  e.character = ch;
  e.controlKeys = control;
  return e;
}

struct Case {
  const char* what;
  ConsoleKeyEvent event;
  // An empty list is a real expectation: the event must give no code.
  std::vector<int> codes;
};

constexpr uint32_t kLeftAlt = console::kLeftAlt;
// ALT GR arrives as right ALT together with left CTRL. With both set the typed character wins, as
// with @ on the Q key, while right ALT alone counts as ALT and gives Q's scan code.
constexpr uint32_t kAltGr = console::kRightAlt | console::kLeftCtrl;

TEST(ConsoleKeys, PressesGiveTheBiosCodes) {
  // Some rows hold one source of information back. CTRL-N has no character, so 14 must come from
  // the key: N is the 14th letter. ALT-M has no key code, so its letter comes from the character;
  // right ALT-Q has no character, so it comes from the key code. ALT-Z reports scan code 15h but
  // must give 2Ch, so the result follows the letter and not the event's scan code.
  const Case cases[] = {
      // characters, as the console typed them, in code page 437
      {"a", Press('A', 0x1E, u'a'), {'a'}},
      {"shifted A", Press('A', 0x1E, u'A', console::kShift), {'A'}},
      {"Enter", Press(0x0D, 0x1C, u'\r'), {13}},
      {"Backspace", Press(console::kVkBack, 0x0E, u'\b'), {8}},
      {"Tab", Press(0x09, 0x0F, u'\t'), {9}},
      {"ESC as Windows gives it", Press(console::kVkEscape, 0x01, 0x1B), {27}},
      {"ESC as Wine gives it, no character", Press(console::kVkEscape, 0x01, 0), {27}},
      {"CTRL-A", Press('A', 0x1E, 1, console::kLeftCtrl), {1}},
      {"CTRL-N without its character", Press('N', 0x31, 0, console::kRightCtrl), {14}},
      {"CTRL-@ is 0 and scan code 3", Press('2', 0x03, 0, console::kLeftCtrl | console::kShift),
       {0, 3}},
      {"e acute, no key code (Wine)", Press(0, 0, u'\u00e9'), {0x82}},
      {"box corner", Press(0, 0, u'\u250c'), {0xDA}},
      {"a character outside code page 437", Press(0, 0, u'\u20ac'), {}},
      {"half of a surrogate pair", Press(0, 0, 0xD83D), {}},
      {"number pad 8 with NUM LOCK", Press(0x68, 0x48, u'8', console::kNumLock), {'8'}},
      {"ALT GR types @ on a national keyboard", Press('Q', 0x10, u'@', kAltGr), {'@'}},
      // ALT with a letter: the letter key's PC scan code, by the letter on the key
      {"ALT-C", Press('C', 0x2E, u'c', kLeftAlt), {0, 0x2E}},
      {"ALT-D", Press('D', 0x20, u'd', kLeftAlt), {0, 0x20}},
      {"ALT-H", Press('H', 0x23, u'h', kLeftAlt), {0, 0x23}},
      {"ALT-I", Press('I', 0x17, u'i', kLeftAlt), {0, 0x17}},
      {"ALT-SHIFT-C", Press('C', 0x2E, u'C', kLeftAlt | console::kShift), {0, 0x2E}},
      {"right ALT-Q", Press('Q', 0x10, 0, console::kRightAlt), {0, 0x10}},
      {"ALT-M, no key code", Press(0, 0, u'm', kLeftAlt), {0, 0x32}},
      {"ALT-Z on a layout whose Z key sends its scan code elsewhere", Press('Z', 0x15, u'z', kLeftAlt),
       {0, 0x2C}},
      {"ALT with a digit: no ALT code", Press('1', 0x02, u'1', kLeftAlt), {}},
      // extended keys, modifiers taken off
      {"up", Press(console::kVkUp, 0x48, 0), {0, 72}},
      {"down", Press(console::kVkDown, 0x50, 0), {0, 80}},
      {"left", Press(console::kVkLeft, 0x4B, 0), {0, 75}},
      {"right", Press(console::kVkRight, 0x4D, 0, console::kEnhanced), {0, 77}},
      {"ALT-up", Press(console::kVkUp, 0x48, 0, kLeftAlt), {0, 72}},
      {"CTRL-left", Press(console::kVkLeft, 0x4B, 0, console::kLeftCtrl), {0, 75}},
      {"Home", Press(console::kVkHome, 0x47, 0), {0, 71}},
      {"End", Press(console::kVkEnd, 0x4F, 0), {0, 79}},
      {"PgUp", Press(console::kVkPrior, 0x49, 0), {0, 73}},
      {"PgDn", Press(console::kVkNext, 0x51, 0), {0, 81}},
      {"Ins", Press(console::kVkInsert, 0x52, 0), {0, 82}},
      {"Del", Press(console::kVkDelete, 0x53, 0), {0, 83}},
      {"F1", Press(console::kVkF1, 0x3B, 0), {0, 59}},
      {"SHIFT-F1", Press(console::kVkF1, 0x3B, 0, console::kShift), {0, 59}},
      {"F10", Press(console::kVkF10, 0x44, 0), {0, 68}},
      {"F11: none on the PC", Press(0x7A, 0x57, 0), {}},
      // keys that type nothing
      {"SHIFT alone", Press(console::kVkShift, 0x2A, 0, console::kShift), {}},
      {"ALT alone", Press(console::kVkMenu, 0x38, 0, kLeftAlt), {}},
      {"CAPS LOCK", Press(console::kVkCapital, 0x3A, 0), {}},
      {"a key Wine could not tell", Press(0, 0, 0), {}},
  };
  for (const Case& c : cases) EXPECT_EQ(Codes(c.event), c.codes) << c.what;
}

TEST(ConsoleKeys, ReleasesGiveNothingButAnAltNumberPadCharacter) {
  ConsoleKeyEvent up = Press('A', 0x1E, u'a');
  // Everything else is as in the press that gives a, so the direction alone must silence it.
  up.down = false;
  EXPECT_EQ(Codes(up), std::vector<int>{});
  ConsoleKeyEvent arrow = Press(console::kVkUp, 0x48, 0);
  // An arrow carries no character and its press gives 0 and 72; a release must not reach that path
  // either.
  arrow.down = false;
  EXPECT_EQ(Codes(arrow), std::vector<int>{});
  // ALT held, 1 3 0 typed on the number pad, ALT let go: the release carries the character.
  ConsoleKeyEvent altUp = Press(console::kVkMenu, 0x38, u'\u00e9');
  // The ALT key's press gives nothing, so this case depends on both the release and the character
  // it carries: e acute becomes 82h in code page 437.
  altUp.down = false;
  EXPECT_EQ(Codes(altUp), std::vector<int>{0x82});
}

}  // namespace
