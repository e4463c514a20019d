// The escape-sequence grammar shared by every reader of terminal bytes.
#include "platform/screen/escapes.h"

namespace platform {

namespace {

constexpr uint8_t kBel = 0x07, kDel = 0x7F;

bool IsPrintable(uint8_t byte) {
  return byte >= 0x20 && byte <= 0x7E;
}

}  // namespace

void EscapeTokenizer::Reset() {
  state_ = State::kGround;
  ended_ = false;
  Clear();
}

void EscapeTokenizer::Clear() {
  held_.clear();
  length_ = 0;
  paramsEnd_ = bodyEnd_ = kCsiStart;
  paramsOpen_ = true;
  final_ = 0;
}

// A new sequence: its ESC is the first byte held.
void EscapeTokenizer::Begin() {
  Clear();
  Keep(kEsc);
}

void EscapeTokenizer::Keep(uint8_t byte) {
  ++length_;
  if (held_.size() < grammar_.longest) held_.push_back(static_cast<char>(byte));
}

EscapeTokenizer::Token EscapeTokenizer::End(Token token) {
  ended_ = true;
  state_ = State::kGround;
  return token;
}

EscapeTokenizer::Token EscapeTokenizer::Feed(uint8_t byte) {
  if (ended_) {
    ended_ = false;
    // An ESC that cut an OSC short begins the next sequence.
    if (state_ == State::kEscape) {
      Begin();
    } else {
      Clear();
    }
  }
  switch (state_) {
    case State::kGround:
      if (byte == kEsc) {
        state_ = State::kEscape;
        Begin();
        return Token::kMore;
      }
      if (byte < 0x20 || byte == kDel) return Token::kControl;
      return Token::kText;

    case State::kEscape:
      if (!IsPrintable(byte)) return End(Token::kCut);
      Keep(byte);
      if (byte == '[') {
        state_ = State::kCsi;
        return Token::kMore;
      }
      if (byte == ']' && grammar_.osc) {
        state_ = State::kOsc;
        return Token::kMore;
      }
      final_ = byte;
      return End(Token::kEscape);

    case State::kCsi:
      if (byte >= 0x40 && byte <= 0x7E) {
        Keep(byte);
        final_ = byte;
        return End(Token::kCsi);
      }
      if (byte < 0x20 || byte > 0x3F) return End(Token::kCut);
      Keep(byte);
      if (held_.size() > bodyEnd_) {  // kept: the body grows
        bodyEnd_ = held_.size();
        if (byte < 0x30) paramsOpen_ = false;
        if (paramsOpen_) paramsEnd_ = bodyEnd_;
      }
      return Token::kMore;

    case State::kOsc:
      if (byte == kBel) {
        Keep(byte);
        return End(Token::kOsc);
      }
      if (byte == kEsc) {
        Keep(byte);
        state_ = State::kOscEscape;
        return Token::kMore;
      }
      if (byte < 0x20 || byte == kDel) return End(Token::kCut);
      Keep(byte);
      if (held_.size() > bodyEnd_) bodyEnd_ = held_.size();
      return Token::kMore;

    case State::kOscEscape:
      if (byte == '\\') {
        Keep(byte);
        return End(Token::kOsc);
      }
      // The ESC ends the string unfinished and begins a sequence of its own, which the byte,
      // fed again, goes on with.
      if (held_.size() > bodyEnd_) held_.pop_back();
      --length_;
      End(Token::kCut);
      state_ = State::kEscape;
      return Token::kCut;
  }
  return Token::kText;
}

}  // namespace platform
