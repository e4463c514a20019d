// The sysop's terminal gets only the screen renderer's vocabulary.
#include "monitor/screenfilter.h"

namespace mfmonitor {

namespace {

constexpr unsigned char kBel = 0x07;

bool Parameter(unsigned char byte) {
  return (byte >= '0' && byte <= '9') || byte == ';' || byte == '?';
}

// Whether a whole control sequence (ESC [ parameters final) is one the renderer writes:
// positions (H), colours (m), clearing (J, K), and the cursor shown or hidden (? 25 h, ? 25 l).
bool Allowed(std::string_view sequence) {
  std::string_view params = sequence.substr(2, sequence.size() - 3);
  char final = sequence.back();
  if (final == 'h' || final == 'l') return params == "?25";
  if (params.find('?') != std::string_view::npos) return false;
  return final == 'H' || final == 'm' || final == 'J' || final == 'K';
}

}  // namespace

std::string ScreenFilter::Pass(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char c : bytes) Take(static_cast<unsigned char>(c), out);
  return out;
}

void ScreenFilter::Take(unsigned char byte, std::string& out) {
  if (utf8_.Pending()) {
    TakeUtf8(byte, out);
    return;
  }
  using Token = platform::EscapeTokenizer::Token;
  const bool inCsi = tokens_.Pending() && tokens_.Held().size() > 1;
  switch (tokens_.Feed(byte)) {
    case Token::kMore:
      // A control sequence goes on only with the parameters the renderer writes, and no longer
      // than its longest; any other byte ends it, and goes with it.
      if (inCsi && (!Parameter(byte) || tokens_.Length() > kLongestSequence)) tokens_.Reset();
      return;
    case Token::kCsi:
      if (Allowed(tokens_.Held())) out += tokens_.Held();
      return;
    case Token::kCut:
      if (inCsi) return;  // the byte that cut a control sequence goes with it
      Take(byte, out);    // an escape the renderer never writes: it goes, the byte counts alone
      return;
    case Token::kEscape:
      // The escape goes; its second byte counts alone, and is printable.
      out += static_cast<char>(byte);
      return;
    case Token::kText:
    case Token::kControl:
    case Token::kOsc:
      break;
  }
  if (byte == kBel || (byte >= 0x20 && byte <= 0x7E)) {
    out += static_cast<char>(byte);
  } else if (byte >= 0xC2 && byte <= 0xF4) {
    held_.assign(1, static_cast<char>(byte));
    utf8_.Feed(byte);  // a lead byte: the character begins
  }
  // Every other control character, DEL and every stray byte above 7Fh is dropped.
}

void ScreenFilter::TakeUtf8(unsigned char byte, std::string& out) {
  using Step = platform::Utf8Decoder::Step;
  Step step = utf8_.Feed(byte);
  if (step == Step::kBroken) {  // a broken character goes; the byte starts afresh
    held_.clear();
    Take(byte, out);
    return;
  }
  held_ += static_cast<char>(byte);
  if (step == Step::kMore) return;
  // The C1 controls (80h to 9Fh) act like ESC sequences on some terminals.
  if (step == Step::kChar && utf8_.CodePoint() >= 0xA0) out += held_;
  held_.clear();
}

}  // namespace mfmonitor
