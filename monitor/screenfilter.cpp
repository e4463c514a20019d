// The sysop's terminal gets only the screen renderer's vocabulary.
#include "monitor/screenfilter.h"

namespace mfmonitor {

namespace {

constexpr unsigned char kEsc = 0x1B, kBel = 0x07;
// The longest control sequence the renderer writes is an SGR of blink, foreground and
// background: ESC [ 0 ; 5 ; 9 7 ; 4 7 m.
constexpr size_t kLongestSequence = 16;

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
  switch (state_) {
    case State::kEscape:
      if (byte == '[') {
        held_ += static_cast<char>(byte);
        state_ = State::kCsi;
        return;
      }
      held_.clear();  // an escape the renderer never writes: it goes, the byte counts alone
      state_ = State::kText;
      break;
    case State::kCsi:
      TakeCsi(byte, out);
      return;
    case State::kUtf8:
      TakeUtf8(byte, out);
      return;
    case State::kText:
      break;
  }
  if (byte == kEsc) {
    held_.assign(1, static_cast<char>(byte));
    state_ = State::kEscape;
  } else if (byte == kBel || (byte >= 0x20 && byte <= 0x7E)) {
    out += static_cast<char>(byte);
  } else if (byte >= 0xC2 && byte <= 0xF4) {
    held_.assign(1, static_cast<char>(byte));
    utf8_.Feed(byte);  // a lead byte: the character begins
    state_ = State::kUtf8;
  }
  // Every other control character, DEL and every stray byte above 7Fh is dropped.
}

void ScreenFilter::TakeCsi(unsigned char byte, std::string& out) {
  if (Parameter(byte) && held_.size() < kLongestSequence) {
    held_ += static_cast<char>(byte);
    return;
  }
  held_ += static_cast<char>(byte);
  if (byte >= 0x40 && byte <= 0x7E && Allowed(held_)) out += held_;
  held_.clear();
  state_ = State::kText;
}

void ScreenFilter::TakeUtf8(unsigned char byte, std::string& out) {
  using Step = platform::Utf8Decoder::Step;
  Step step = utf8_.Feed(byte);
  if (step == Step::kBroken) {  // a broken character goes; the byte starts afresh
    held_.clear();
    state_ = State::kText;
    Take(byte, out);
    return;
  }
  held_ += static_cast<char>(byte);
  if (step == Step::kMore) return;
  state_ = State::kText;
  // The C1 controls (80h to 9Fh) act like ESC sequences on some terminals.
  if (step == Step::kChar && utf8_.CodePoint() >= 0xA0) out += held_;
  held_.clear();
}

}  // namespace mfmonitor
