// The serial link front: the door layer's connection to the caller. Every operation goes to the
// back-end chosen at start-up. With no back-end bound, or with the internal driver until a port
// is open, sends are discarded, nothing is ever ready, a receive gives 0 and there is no carrier;
// the FOSSIL driver gets every call whatever its start answered.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace door::serial {

enum class LinkDriver { kFossil, kInternal };

// The sizes of the internal driver's receive and transmit rings, in bytes.
struct RingSizes {
  uint16_t input = 2048;
  uint16_t output = 256;
};

// What a back-end does for the link front.
class LinkBackend {
 public:
  virtual ~LinkBackend() = default;
  // False when the port cannot be used (no such port, a driver that does not answer).
  [[nodiscard]] virtual bool Open(uint16_t comPort, RingSizes rings) = 0;
  virtual void SetSpeed(uint16_t bitsPerSecond) = 0;
  // The open port taken over at the speed and line format it was left in, for a caller whose
  // BBS names no speed: what SetSpeed does besides the speed. A FOSSIL driver's initialise has
  // done that already.
  virtual void TakeOver() {}
  virtual void Send(uint8_t ch) = 0;
  // True when a Send now would not wait for the line.
  virtual bool OutputRoom() { return true; }
  virtual bool CharReady() = 0;
  virtual uint8_t TakeChar() = 0;
  virtual bool Carrier() = 0;
  virtual void Drain() = 0;
  virtual void Purge() = 0;
  virtual void Close() = 0;
};

class Link {
 public:
  LinkDriver driver = LinkDriver::kInternal;
  uint16_t port = 1;  // COM number, 1-based, of the last open
  RingSizes rings;

  void UseFossil() { driver = LinkDriver::kFossil; }
  void UseInternal() { driver = LinkDriver::kInternal; }
  // Binds the back-end of one driver (the door's start binds both, tests bind fakes).
  void SetBackend(LinkDriver which, std::unique_ptr<LinkBackend> backend);

  // Opens the port on the chosen back-end; the answer is also kept as Ready(). The link counts
  // as open from here until Close, whatever the answer, as the door then owes it a close.
  bool Open(uint16_t comPort);
  bool IsOpen() const { return state_ != State::kClosed; }
  // Whether the last open succeeded and its back-end is still the one bound.
  bool Ready() const { return state_ == State::kReady; }
  void SetSpeed(uint16_t bitsPerSecond);
  void TakeOver();
  void Send(uint8_t ch);
  void Send(std::string_view text) {
    for (char c : text) Send(static_cast<uint8_t>(c));
  }
  // True when a Send now would not wait: the port takes a character at once (or discards it).
  bool OutputRoom();
  bool CharReady();
  uint8_t TakeChar();
  bool Carrier();
  void Drain();
  void Purge();
  void Close();

 private:
  LinkBackend* Current();
  // The back-end that gets traffic: the FOSSIL driver always once bound; the internal driver
  // when the last Open succeeded and it stays the chosen one; else null.
  LinkBackend* Active();
  enum class State { kClosed, kNotReady, kReady };
  State state_ = State::kClosed;
  LinkDriver openDriver_ = LinkDriver::kInternal;
  std::unique_ptr<LinkBackend> fossil_, internal_;
};

}  // namespace door::serial
