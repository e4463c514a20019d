// The caller's line: the character set chosen at start-up, and cursor reports taken out.
#include "platform/line/callerline.h"

#include <string_view>

#include "platform/line/standinline.h"
#include "platform/line/utf8line.h"

namespace platform {

namespace {

constexpr uint8_t kEsc = 0x1b;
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
  while (ready_.size() < kReadyLimit && inner_->InputWaiting()) Feed(inner_->TakeInput());
  if (!held_.empty() && clock_.Milliseconds() - heldSinceMs_ >= HoldMs()) Release();
}

std::optional<int> CallerLine::TakeReportedColumn() {
  std::optional<int> column = reportedColumn_;
  reportedColumn_.reset();
  return column;
}

void CallerLine::Release() {
  ready_.insert(ready_.end(), held_.begin(), held_.end());
  held_.clear();
  sawSemicolon_ = false;
  column_.clear();
}

// ESC [ digits ; digits R, at most kMaxDigits digits each, a row of one digit at least.
void CallerLine::Feed(uint8_t byte) {
  if (held_.empty()) {
    if (byte == kEsc) {
      held_.push_back(static_cast<char>(byte));
      heldSinceMs_ = clock_.Milliseconds();
    } else {
      ready_.push_back(byte);
    }
    return;
  }
  bool fits = false;
  if (held_.size() == 1) {
    fits = byte == '[';
  } else if (!sawSemicolon_) {
    size_t rowDigits = held_.size() - 2;
    if (IsDigit(byte)) {
      fits = rowDigits < kMaxDigits;
    } else if (byte == ';') {
      fits = rowDigits > 0;
      sawSemicolon_ = fits;
    }
  } else if (IsDigit(byte)) {
    fits = column_.size() < kMaxDigits;
    if (fits) column_.push_back(static_cast<char>(byte));
  } else if (byte == 'R' && !column_.empty()) {
    reportedColumn_ = std::stoi(column_);
    held_.clear();
    sawSemicolon_ = false;
    column_.clear();
    return;
  }
  if (fits) {
    held_.push_back(static_cast<char>(byte));
    return;
  }
  // Not a report: what was held is the caller's, and this byte is looked at afresh (it may be
  // the ESC of a report).
  Release();
  Feed(byte);
}

bool CallerLine::InputWaiting() {
  Pump();
  return !ready_.empty();
}

uint8_t CallerLine::TakeInput() {
  if (!InputWaiting()) return 0;
  uint8_t byte = ready_.front();
  ready_.pop_front();
  return byte;
}

Line::WaitInterest CallerLine::Interest() const {
  WaitInterest interest = inner_->Interest();
  if (!ready_.empty()) interest.input = false;
  if (!held_.empty()) {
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
