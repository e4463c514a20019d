// Code page 437 glyphs as UTF-8.
#include "platform/screen/cp437.h"

#include <array>

#include "platform/screen/utf8.h"

namespace platform {

namespace {

// Sixteen bytes a row, 00h to FFh.
constexpr std::array<std::string_view, 256> kGlyphs = {
    // 00h-1Fh: the PC's symbols for the control codes (00h blank)
    " ", "☺", "☻", "♥", "♦", "♣", "♠", "•", "◘", "○", "◙", "♂", "♀", "♪", "♫", "☼",  //
    "►", "◄", "↕", "‼", "¶", "§", "▬", "↨", "↑", "↓", "→", "←", "∟", "↔", "▲", "▼",  //
    // 20h-7Fh: ASCII, and the house at 7Fh
    " ", "!", "\"", "#", "$", "%", "&", "'", "(", ")", "*", "+", ",", "-", ".", "/",  //
    "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", ":", ";", "<", "=", ">", "?",   //
    "@", "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O",   //
    "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z", "[", "\\", "]", "^", "_",  //
    "`", "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o",   //
    "p", "q", "r", "s", "t", "u", "v", "w", "x", "y", "z", "{", "|", "}", "~", "⌂",   //
    // 80h-AFh: accented letters, currency, punctuation
    "Ç", "ü", "é", "â", "ä", "à", "å", "ç", "ê", "ë", "è", "ï", "î", "ì", "Ä", "Å",  //
    "É", "æ", "Æ", "ô", "ö", "ò", "û", "ù", "ÿ", "Ö", "Ü", "¢", "£", "¥", "₧", "ƒ",  //
    "á", "í", "ó", "ú", "ñ", "Ñ", "ª", "º", "¿", "⌐", "¬", "½", "¼", "¡", "«", "»",  //
    // B0h-DFh: shades, box drawing, blocks
    "░", "▒", "▓", "│", "┤", "╡", "╢", "╖", "╕", "╣", "║", "╗", "╝", "╜", "╛", "┐",  //
    "└", "┴", "┬", "├", "─", "┼", "╞", "╟", "╚", "╔", "╩", "╦", "╠", "═", "╬", "╧",  //
    "╨", "╤", "╥", "╙", "╘", "╒", "╓", "╫", "╪", "┘", "┌", "█", "▄", "▌", "▐", "▀",  //
    // E0h-FFh: Greek and mathematics (FFh, the no-break space, shown blank)
    "α", "ß", "Γ", "π", "Σ", "σ", "µ", "τ", "Φ", "Θ", "Ω", "δ", "∞", "φ", "ε", "∩",  //
    "≡", "±", "≥", "≤", "⌠", "⌡", "÷", "≈", "°", "∙", "·", "√", "ⁿ", "²", "■", " ",  //
};

// The code point of a glyph's UTF-8 text (each is one well-formed character).
char32_t CodePointOf(std::string_view glyph) {
  Utf8Decoder decoder;
  for (char c : glyph) decoder.Feed(static_cast<uint8_t>(c));
  return decoder.CodePoint();
}

}  // namespace

std::string_view Cp437Glyph(uint8_t byte) {
  return kGlyphs[byte];
}

std::optional<uint8_t> Cp437FromCodePoint(char32_t codePoint) {
  if (codePoint < 0x80) return static_cast<uint8_t>(codePoint);
  if (codePoint == 0xA0) return 0xFF;
  for (int i = 1; i < 256; ++i) {
    if (i >= 0x20 && i < 0x7F) continue;
    if (CodePointOf(kGlyphs[i]) == codePoint) return static_cast<uint8_t>(i);
  }
  return std::nullopt;
}

std::string Cp437TextFromUtf8(std::string_view text) {
  std::string out;
  Utf8Decoder decoder;
  for (size_t i = 0; i < text.size(); ++i) {
    switch (decoder.Feed(static_cast<uint8_t>(text[i]))) {
      case Utf8Decoder::Step::kMore:
        break;
      case Utf8Decoder::Step::kChar: {
        std::optional<uint8_t> byte = Cp437FromCodePoint(decoder.CodePoint());
        bool shown = byte && *byte >= 0x20 && *byte != 0x7F;
        out += shown ? static_cast<char>(*byte) : '?';
        break;
      }
      case Utf8Decoder::Step::kBad:
        out += '?';
        break;
      case Utf8Decoder::Step::kBroken:
        out += '?';
        --i;  // the byte that cut the character short is looked at afresh
        break;
    }
  }
  if (decoder.Pending()) out += '?';
  return out;
}

}  // namespace platform
