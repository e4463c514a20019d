// The caller's line: the character set chosen at start-up, and cursor reports taken out.
#include "platform/line/callerline.h"

#include <string>
#include <string_view>

#include "platform/line/standinline.h"
#include "platform/line/utf8line.h"

namespace platform {

namespace {

// Row and column have at most this many digits in a report taken out.
constexpr size_t kMaxDigits = 4;

bool IsDigit(uint8_t byte) {
  return byte >= '0' && byte <= '9';
}

}  // namespace

CallerLine::CallerLine(std::unique_ptr<Line> inner, Clock& clock)
    : inner_(std::move(inner)), clock_(clock) {}

void CallerLine::UseUtf8() {
  if (utf8_) return;
  inner_ = std::make_unique<Utf8Line>(std::move(inner_));
  utf8_ = true;
}

void CallerLine::UseStandIns() {
  if (standIns_ || utf8_) return;
  inner_ = std::make_unique<StandInLine>(std::move(inner_));
  standIns_ = true;
}

namespace {

// The milliseconds that bytes take on a line of this speed, ten bits each; 0 for a speed not
// known.
int BytesMs(int bytes, uint32_t bitsPerSecond) {
  if (bitsPerSecond == 0) return 0;
  return static_cast<int>((static_cast<int64_t>(bytes) * 10 * 1000 + bitsPerSecond - 1) /
                          bitsPerSecond);
}

}  // namespace

int CallerLine::HoldMs() const {
  return kHoldMs + BytesMs(kReportBytes, bitsPerSecond_);
}

int CallerLine::ProbeMs() const {
  return kProbeMs + BytesMs(static_cast<int>(std::string_view(kProbe).size()) + kReportBytes,
                            bitsPerSecond_);
}

void CallerLine::Send(const char* text) {
  for (const char* p = text; *p != 0; ++p) {
    if (!inner_->OutputRoom()) inner_->Flush();
    if (!inner_->OutputRoom()) return;  // a line that takes nothing now has no room for a probe
    inner_->PutOutput(static_cast<uint8_t>(*p));
  }
  inner_->Flush();
}

void CallerLine::SendProbe() {
  probing_ = true;
  Send(kProbe);
}

void CallerLine::EraseProbe() {
  probing_ = false;
  Send(kProbeErase);
}

void CallerLine::Pump() {
  while (ready_.size() < kReadyLimit && inner_->ByteReady()) Feed(inner_->TakeByte());
  if (tokens_.Pending() && clock_.Milliseconds() - heldSinceMs_ >= HoldMs()) Release();
}

std::optional<int> CallerLine::TakeReportedColumn() {
  std::optional<int> column = reportedColumn_;
  reportedColumn_.reset();
  return column;
}

void CallerLine::Release() {
  const std::string_view held = tokens_.Held();
  ready_.insert(ready_.end(), held.begin(), held.end());
  tokens_.Reset();
}

namespace {

bool AllDigits(std::string_view text) {
  for (char c : text)
    if (!IsDigit(static_cast<uint8_t>(c))) return false;
  return true;
}

// Whether a control sequence's parameters so far may still be a report's: digits, at most
// kMaxDigits, a row of one digit at least, then ";" and the column's digits.
bool BeginsReport(std::string_view params) {
  const size_t semicolon = params.find(';');
  const std::string_view row = params.substr(0, semicolon);
  if (row.size() > kMaxDigits || !AllDigits(row)) return false;
  if (semicolon == std::string_view::npos) return true;
  const std::string_view column = params.substr(semicolon + 1);
  return !row.empty() && column.size() <= kMaxDigits && AllDigits(column);
}

}  // namespace

// ESC [ row ; column R is taken out; whatever else was held is the caller's.
void CallerLine::Feed(uint8_t byte) {
  using Token = EscapeTokenizer::Token;
  const bool holding = tokens_.Pending();
  switch (tokens_.Feed(byte)) {
    case Token::kText:
    case Token::kControl:
      ready_.push_back(byte);
      return;
    case Token::kMore:
      if (!holding) {  // the ESC
        heldSinceMs_ = clock_.Milliseconds();
        return;
      }
      if (tokens_.Held().size() == 2 || BeginsReport(tokens_.Body())) return;
      break;
    case Token::kCsi: {
      const std::string_view params = tokens_.Body();
      const size_t semicolon = params.find(';');
      if (tokens_.Final() == 'R' && BeginsReport(params) && semicolon != std::string_view::npos &&
          semicolon + 1 < params.size()) {
        reportedColumn_ = std::stoi(std::string(params.substr(semicolon + 1)));
        return;
      }
      break;
    }
    case Token::kCut:
      // What was held is the caller's, and this byte is looked at afresh (it may be the ESC of
      // a report).
      Release();
      Feed(byte);
      return;
    case Token::kEscape:
    case Token::kOsc:
      break;
  }
  // Not a report: what was held is the caller's, this byte with it.
  Release();
}

bool CallerLine::ByteReady() {
  Pump();
  return !ready_.empty();
}

uint8_t CallerLine::TakeByte() {
  if (!ByteReady()) return 0;
  uint8_t byte = ready_.front();
  ready_.pop_front();
  return byte;
}

Line::WaitInterest CallerLine::Interest() const {
  WaitInterest interest = inner_->Interest();
  if (!ready_.empty()) interest.input = false;
  if (tokens_.Pending()) {
    int64_t left = heldSinceMs_ + HoldMs() - clock_.Milliseconds();
    interest.wakeInMs = static_cast<int>(left < 0 ? 0 : left);
  }
  if (probing_ && reportedColumn_) interest.wakeInMs = 0;
  return interest;
}

Charset CharsetFromReport(std::optional<int> column) {
  if (column && *column == 2) return Charset::kUtf8;
  return Charset::kCp437;
}

bool LowGlyphsFromReport(std::optional<int> column) {
  return !(column && *column == 3);
}

}  // namespace platform
