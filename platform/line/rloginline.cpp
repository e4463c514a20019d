// The rlogin protocol over a line: the client's handshake, its answer, and the window messages.
#include "platform/line/rloginline.h"

#include <string_view>

namespace platform {

namespace {

// The number after the terminal type's "/"; 0 when it is no number that fits.
uint32_t SpeedOf(std::string_view digits) {
  if (digits.empty() || digits.size() > 10) return 0;
  uint64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return 0;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  return value > UINT32_MAX ? 0 : static_cast<uint32_t>(value);
}

int Number16(const std::string& bytes, size_t at) {
  return static_cast<uint8_t>(bytes[at]) << 8 | static_cast<uint8_t>(bytes[at + 1]);
}

}  // namespace

void RloginReader::Feed(uint8_t byte, std::deque<uint8_t>& data) {
  if (failed_) return;
  if (handshake_) {
    WindowByte(byte, data);
    return;
  }
  if (nuls_ == 0) {
    failed_ = byte != 0;  // the handshake begins with its NUL, or it is none
    nuls_ = 1;
    return;
  }
  if (byte == 0) {
    FieldEnds();
    return;
  }
  if (field_.size() == kMaxField) {
    failed_ = true;
    return;
  }
  field_.push_back(static_cast<char>(byte));
}

void RloginReader::FieldEnds() {
  if (nuls_ == 1) {
    read_.clientUser = field_;
  } else if (nuls_ == 2) {
    read_.serverUser = field_;
  } else {
    size_t slash = field_.find('/');
    read_.terminalType = field_.substr(0, slash);
    if (slash != std::string::npos) read_.speed = SpeedOf(std::string_view(field_).substr(slash + 1));
    handshake_ = read_;
  }
  ++nuls_;
  field_.clear();
}

void RloginReader::WindowByte(uint8_t byte, std::deque<uint8_t>& data) {
  constexpr size_t kMarkBytes = sizeof kWindowMark;
  if (marked_ == kMarkBytes) {
    sizes_.push_back(static_cast<char>(byte));
    if (sizes_.size() < kWindowSizes) return;
    rows_ = Number16(sizes_, 0);
    columns_ = Number16(sizes_, 2);
    ++windows_;
    marked_ = 0;
    sizes_.clear();
    return;
  }
  if (byte == kWindowMark[marked_]) {
    ++marked_;
    return;
  }
  // Not a mark after all: the held bytes and this one are the caller's, but for a tail of them
  // that may still begin one (FF FF FF holds on to its last two).
  std::string held(reinterpret_cast<const char*>(kWindowMark), marked_);
  held.push_back(static_cast<char>(byte));
  size_t from = 1;
  while (std::string_view(held).substr(from) !=
         std::string_view(reinterpret_cast<const char*>(kWindowMark), held.size() - from)) {
    ++from;
  }
  for (size_t i = 0; i < from; ++i) data.push_back(static_cast<uint8_t>(held[i]));
  marked_ = held.size() - from;
}

RloginLine::RloginLine(std::unique_ptr<Line> inner, Clock& clock, std::function<bool()> askWindow)
    : FilterLine(std::move(inner)),
      clock_(clock),
      askWindow_(std::move(askWindow)),
      deadlineMs_(clock.Milliseconds() + kHandshakeMs) {}

bool RloginLine::TooLate() const {
  return !reader_.Handshake() && clock_.Milliseconds() >= deadlineMs_;
}

bool RloginLine::Filter(uint8_t byte, uint8_t* data) {
  (void)data;
  bool had = reader_.Handshake().has_value();
  reader_.Feed(byte, ready_);
  if (had || !reader_.Handshake()) return false;
  // The handshake is whole: the one NUL that says so, then (at the flush that sends it) the
  // question for the window's size.
  answered_ = true;
  answerHeld_ = true;
  MoveHeld();
  return false;
}

bool RloginLine::ReadHandshake() {
  while (!reader_.Handshake() && !reader_.Failed() && !TooLate() && inner_->ByteReady())
    Filter(inner_->TakeByte(), nullptr);
  return reader_.Handshake().has_value() && Carrier();
}

bool RloginLine::ByteReady() {
  while (ready_.empty() && !reader_.Failed() && !TooLate() && inner_->ByteReady())
    Filter(inner_->TakeByte(), nullptr);
  return !ready_.empty();
}

uint8_t RloginLine::TakeByte() {
  if (!ByteReady()) return 0;
  uint8_t byte = ready_.front();
  ready_.pop_front();
  return byte;
}

void RloginLine::MoveHeld() {
  if (!answerHeld_ || !inner_->OutputRoom()) return;
  inner_->PutOutput(0, OutputPart::kProtocol);
  answerHeld_ = false;
}

// A line that is gone takes what it is given and drops it, as every line does, so that no
// sender waits for it.
bool RloginLine::OutputRoom() {
  if (!answered_) return !Carrier();
  return FilterLine::OutputRoom();
}

void RloginLine::Put(uint8_t byte, OutputPart part) {
  if (answered_) inner_->PutOutput(byte, part);
}

void RloginLine::Flush() {
  FilterLine::Flush();
  if (answered_ && !answerHeld_ && !windowAsked_ && inner_->Carrier()) windowAsked_ = askWindow_();
}

// The answer, held or in the inner line, is the line's protocol, which the inner line's purge
// keeps; the door's output cannot come before it.
bool RloginLine::PurgeOutput() {
  return inner_->PurgeOutput();
}

bool RloginLine::Carrier() {
  return inner_->Carrier() && !reader_.Failed() && !TooLate();
}

Line::WaitInterest RloginLine::Interest() const {
  WaitInterest want = FilterLine::Interest();
  // A line gone by its handshake reads nothing more, so its input must not wake the wait.
  if (!ready_.empty() || reader_.Failed() || TooLate()) want.input = false;
  // The wait ends when the handshake's time is up, so that the line is seen gone then.
  if (!reader_.Handshake() && !reader_.Failed() && !TooLate()) {
    int ms = static_cast<int>(deadlineMs_ - clock_.Milliseconds());
    if (want.wakeInMs < 0 || ms < want.wakeInMs) want.wakeInMs = ms;
  }
  return want;
}

}  // namespace platform
