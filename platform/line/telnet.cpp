#include "platform/line/telnet.h"

namespace platform {

namespace {

constexpr uint8_t kCr = 13, kLf = 10, kNul = 0;

}  // namespace

TelnetLine::TelnetLine(std::unique_ptr<Line> inner) : FilterLine(std::move(inner)) {
  Answer(kWill, kEcho);
  Answer(kWill, kSuppressGoAhead);
  Answer(kDo, kSuppressGoAhead);
}

bool TelnetLine::Feed(uint8_t byte, uint8_t* data) {
  switch (state_) {
    case State::kData:
      if (byte == kIac) {
        state_ = State::kIac;
        return false;
      }
      if (byte == kCr) state_ = State::kCr;
      *data = byte;
      return true;
    case State::kCr:
      // The client's end of line: CR NUL or CR LF, either of them one CR for the door.
      state_ = State::kData;
      if (byte == kNul || byte == kLf) return false;
      return Feed(byte, data);
    case State::kIac:
      state_ = State::kData;
      if (byte == kIac) {
        *data = 0xFF;
        return true;
      }
      if (byte >= kWill) {  // WILL, WONT, DO, DONT
        verb_ = byte;
        state_ = State::kOption;
      } else if (byte == kSb) {
        state_ = State::kSub;
        subLength_ = 0;
      }
      return false;  // any other command (NOP, GA, AYT, ...) is dropped
    case State::kOption:
      state_ = State::kData;
      Negotiate(verb_, byte);
      return false;
    case State::kSub:
      if (++subLength_ > kMaxSubnegotiation) return GiveUpSubnegotiation(byte, data);
      if (byte == kIac) state_ = State::kSubIac;
      return false;
    case State::kSubIac:
      if (byte == kSe) {
        state_ = State::kData;
        return false;
      }
      if (++subLength_ > kMaxSubnegotiation) return GiveUpSubnegotiation(byte, data);
      state_ = State::kSub;  // IAC IAC is a data FFh of the subnegotiation; others are dropped
      return false;
  }
  return false;
}

// What the subnegotiation held so far is dropped, and the byte past its bound is read as the
// caller's (or as the start of a command).
bool TelnetLine::GiveUpSubnegotiation(uint8_t byte, uint8_t* data) {
  state_ = State::kData;
  return Feed(byte, data);
}

// An answer is sent only when the client's word changes what is in force, so that the two
// sides never answer each other in a loop.
void TelnetLine::Negotiate(uint8_t verb, uint8_t option) {
  auto agree = [&](bool& inForce, bool wanted, uint8_t yes, uint8_t no) {
    if (inForce == wanted) return;
    inForce = wanted;
    Answer(wanted ? yes : no, option);
  };
  bool asks = verb == kDo || verb == kWill;
  if (verb == kDo || verb == kDont) {  // about the door's side
    if (option == kEcho) {
      agree(echo_, asks, kWill, kWont);
    } else if (option == kSuppressGoAhead) {
      agree(suppressGoAhead_, asks, kWill, kWont);
    } else if (asks) {
      Answer(kWont, option);
    }
  } else {  // about the client's side
    if (option == kSuppressGoAhead) {
      agree(clientSuppressesGoAhead_, asks, kDo, kDont);
    } else if (asks) {
      Answer(kDont, option);
    }
  }
}

void TelnetLine::Answer(uint8_t verb, uint8_t option) {
  if (held_.size() + 3 > kMaxAnswers) return;
  for (uint8_t byte : {kIac, verb, option}) held_.push_back({byte, OutputPart::kProtocol});
  MoveHeld();
}

void TelnetLine::MoveHeld() {
  size_t moved = 0;
  while (moved < held_.size() && inner_->OutputRoom()) {
    inner_->PutOutput(held_[moved].byte, held_[moved].part);
    ++moved;
  }
  held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(moved));
}

void TelnetLine::Put(uint8_t byte, OutputPart part) {
  inner_->PutOutput(byte, part);
  if (byte != kIac) return;
  // FFh is telnet's command byte: as data it goes out twice.
  if (inner_->OutputRoom()) {
    inner_->PutOutput(kIac, OutputPart::kRest);
  } else {
    held_.push_back({kIac, OutputPart::kRest});
  }
}

// The held bytes come after all that the inner line holds: an FFh's double goes as its first
// half does, answers stay.
bool TelnetLine::PurgeOutput() {
  PurgeFilter filter(inner_->PurgeOutput());
  size_t kept = 0;
  for (const Held& held : held_) {
    if (filter.Keep(held.part)) held_[kept++] = held;
  }
  held_.resize(kept);
  return filter.LastKept();
}

}  // namespace platform
