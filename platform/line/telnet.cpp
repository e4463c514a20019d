#include "platform/line/telnet.h"

#include <algorithm>

#include "platform/ascii.h"

namespace platform {

namespace {

constexpr uint8_t kCr = 13, kLf = 10, kNul = 0;
// TERMINAL-TYPE's subnegotiation commands, and CHARSET's.
constexpr uint8_t kIs = 0, kSend = 1;
constexpr uint8_t kRequest = 1, kAccepted = 2, kRejected = 3, kTableIs = 4, kTableRejected = 5;
// The character sets requested, the one the door prefers first (RFC 2066's list: a separator,
// then the names, each after the separator).
constexpr const char* kCharsetsOffered = ";UTF-8;CP437";

// The character set a CHARSET answer names, by its registered names and their usual aliases.
std::optional<Charset> KnownCharset(const std::string& name) {
  std::string upper = UpperCase(name);
  if (upper == "UTF-8" || upper == "UTF8") return Charset::kUtf8;
  if (upper == "CP437" || upper == "IBM437" || upper == "437" || upper == "CSPC8CODEPAGE437")
    return Charset::kCp437;
  return std::nullopt;
}

}  // namespace

TelnetLine::TelnetLine(std::unique_ptr<Line> inner) : FilterLine(std::move(inner)) {
  Answer(kWill, kEcho);
  Answer(kWill, kSuppressGoAhead);
  Answer(kDo, kSuppressGoAhead);
  Answer(kDo, kTerminalType);
  Answer(kDo, kWindowSize);
}

void TelnetLine::AskCharset() {
  if (charsetProgress_ != Progress::kNotAsked) return;
  charsetOffered_ = true;
  charsetProgress_ = Progress::kWaiting;
  Answer(kWill, kCharset);
}

TelnetLine::Progress TelnetLine::Answered(uint8_t option) const {
  switch (option) {
    case kTerminalType: return terminalType_;
    case kWindowSize: return windowSize_;
    case kCharset: return charsetProgress_;
    default: return Progress::kNotAsked;
  }
}

bool TelnetLine::Filter(uint8_t byte, uint8_t* data) {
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
      return Filter(byte, data);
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
        sub_.clear();
      }
      return false;  // any other command (NOP, GA, AYT, ...) is dropped
    case State::kOption:
      state_ = State::kData;
      Negotiate(verb_, byte);
      return false;
    case State::kSub:
      if (++subLength_ > kMaxSubnegotiation) return GiveUpSubnegotiation(byte, data);
      if (byte == kIac) {
        state_ = State::kSubIac;
      } else {
        sub_.push_back(static_cast<char>(byte));
      }
      return false;
    case State::kSubIac:
      if (byte == kSe) {
        state_ = State::kData;
        Subnegotiation();
        return false;
      }
      if (++subLength_ > kMaxSubnegotiation) return GiveUpSubnegotiation(byte, data);
      state_ = State::kSub;  // IAC IAC is a data FFh of the subnegotiation; others are dropped
      if (byte == kIac) sub_.push_back(static_cast<char>(byte));
      return false;
  }
  return false;
}

// What the subnegotiation held so far is dropped, and the byte past its bound is read as the
// caller's (or as the start of a command).
bool TelnetLine::GiveUpSubnegotiation(uint8_t byte, uint8_t* data) {
  state_ = State::kData;
  sub_.clear();
  return Filter(byte, data);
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
    } else if (option == kCharset) {
      CharsetOption(asks);
    } else if (asks) {
      Answer(kWont, option);
    }
  } else {  // about the client's side
    if (option == kSuppressGoAhead) {
      agree(clientSuppressesGoAhead_, asks, kDo, kDont);
    } else if (option == kTerminalType || option == kWindowSize) {
      ClientOption(option, asks);
    } else if (asks) {
      Answer(kDont, option);
    }
  }
}

// The door asked for both from the start, so a WILL is the client's agreement (or, when it
// came first, its offer, which the door takes); a WONT its refusal, acknowledged when the option
// was in force.
void TelnetLine::ClientOption(uint8_t option, bool will) {
  bool& on = option == kTerminalType ? terminalTypeOn_ : windowSizeOn_;
  Progress& progress = option == kTerminalType ? terminalType_ : windowSize_;
  if (on == will) {
    if (!will) progress = Progress::kDone;
    return;
  }
  on = will;
  if (!will) {
    Answer(kDont, option);
    progress = Progress::kDone;
    return;
  }
  if (progress == Progress::kDone) Answer(kDo, option);  // offered again after a refusal
  progress = Progress::kTalking;
  if (option == kTerminalType) SendSubnegotiation({static_cast<char>(kTerminalType), kSend});
}

// The door offered CHARSET (or did not): a DO agrees, and the door makes its request; a DONT
// refuses, acknowledged when CHARSET was in force.
void TelnetLine::CharsetOption(bool does) {
  if (does) {
    if (charsetOn_) return;
    if (!charsetOffered_) {
      Answer(kWont, kCharset);
      return;
    }
    charsetOn_ = true;
    charsetProgress_ = Progress::kTalking;
    SendSubnegotiation(std::string{static_cast<char>(kCharset), static_cast<char>(kRequest)} +
                       kCharsetsOffered);
    return;
  }
  if (charsetOn_) Answer(kWont, kCharset);
  charsetOn_ = false;
  if (charsetOffered_) {
    charsetOffered_ = false;
    charsetProgress_ = Progress::kDone;
  }
}

void TelnetLine::Subnegotiation() {
  if (sub_.empty()) return;
  const auto option = static_cast<uint8_t>(sub_[0]);
  if (option == kTerminalType && terminalTypeOn_ && sub_.size() >= 2 &&
      static_cast<uint8_t>(sub_[1]) == kIs) {
    TerminalTypeIs(sub_.substr(2));
  } else if (option == kWindowSize && windowSizeOn_ && sub_.size() == 5) {
    auto number = [&](size_t at) {
      return static_cast<uint8_t>(sub_[at]) << 8 | static_cast<uint8_t>(sub_[at + 1]);
    };
    columns_ = number(1);
    rows_ = number(3);
    windowSize_ = Progress::kDone;
  } else if (option == kCharset && sub_.size() >= 2) {
    CharsetAnswer(static_cast<uint8_t>(sub_[1]), sub_.substr(2));
  }
  sub_.clear();
}

// A name that came before ends the list: the client repeats its last one, or starts over.
void TelnetLine::TerminalTypeIs(const std::string& name) {
  if (terminalType_ != Progress::kTalking) return;
  std::string kept = UpperCase(name.substr(0, kMaxNameLength));
  if (kept.empty() || std::find(names_.begin(), names_.end(), kept) != names_.end()) {
    terminalType_ = Progress::kDone;
    return;
  }
  names_.push_back(kept);
  if (names_.size() == kMaxTerminalNames) {
    terminalType_ = Progress::kDone;
    return;
  }
  SendSubnegotiation({static_cast<char>(kTerminalType), kSend});
}

// The client's answer to the door's request, or a request of its own, which the door as the
// server turns down (RFC 2066 has the server reject the client's request when both ask).
void TelnetLine::CharsetAnswer(uint8_t command, const std::string& text) {
  const std::string charsetAnd = {static_cast<char>(kCharset)};
  if (command == kRequest) {
    SendSubnegotiation(charsetAnd + static_cast<char>(kRejected));
    return;
  }
  if (charsetProgress_ != Progress::kTalking) return;
  if (command == kAccepted) {
    charset_ = KnownCharset(text);
  } else if (command == kTableIs) {
    SendSubnegotiation(charsetAnd + static_cast<char>(kTableRejected));
  } else if (command != kRejected) {
    return;
  }
  charsetProgress_ = Progress::kDone;
}

void TelnetLine::Answer(uint8_t verb, uint8_t option) {
  if (held_.size() + 3 > kMaxAnswers) return;
  for (uint8_t byte : {kIac, verb, option}) Hold(byte);
  MoveHeld();
}

void TelnetLine::SendSubnegotiation(const std::string& bytes) {
  if (held_.size() + bytes.size() + 4 > kMaxAnswers) return;
  Hold(kIac);
  Hold(kSb);
  for (char c : bytes) {
    Hold(static_cast<uint8_t>(c));
    if (static_cast<uint8_t>(c) == kIac) Hold(kIac);
  }
  Hold(kIac);
  Hold(kSe);
  MoveHeld();
}

void TelnetLine::Hold(uint8_t byte) {
  held_.push_back({byte, OutputPart::kProtocol});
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
