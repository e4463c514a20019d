// The link front: hands every operation to the back-end of the chosen driver. Without a bound
// back-end, or with the internal driver until an open has succeeded, the link is a port that is
// not open: sends are discarded, nothing is ever ready, a receive gives 0 and there is no
// carrier.
#include "doorlayer/serial/link.h"

namespace door::serial {

void Link::SetBackend(LinkDriver which, std::unique_ptr<LinkBackend> backend) {
  if (state_ == State::kReady && openDriver_ == which) state_ = State::kNotReady;  // it is gone
  (which == LinkDriver::kFossil ? fossil_ : internal_) = std::move(backend);
}

LinkBackend* Link::Current() {
  return driver == LinkDriver::kFossil ? fossil_.get() : internal_.get();
}

// A FOSSIL driver gets every call whatever its initialise answered: how a port it refused
// behaves is the driver's own affair, and the door goes on with it. The internal driver's port
// takes traffic only once an open has succeeded.
LinkBackend* Link::Active() {
  if (driver == LinkDriver::kFossil) return Current();
  return Ready() && openDriver_ == driver ? Current() : nullptr;
}

bool Link::Open(uint16_t comPort) {
  port = comPort;
  LinkBackend* b = Current();
  bool ready = b != nullptr && b->Open(comPort, rings);
  state_ = ready ? State::kReady : State::kNotReady;
  openDriver_ = driver;
  return ready;
}

void Link::SetSpeed(uint16_t bitsPerSecond) {
  if (LinkBackend* b = Active()) b->SetSpeed(bitsPerSecond);
}

void Link::TakeOver() {
  if (LinkBackend* b = Active()) b->TakeOver();
}

void Link::Send(uint8_t ch) {
  if (LinkBackend* b = Active()) b->Send(ch);
}

bool Link::OutputRoom() {
  LinkBackend* b = Active();
  return b == nullptr || b->OutputRoom();
}

bool Link::CharReady() {
  LinkBackend* b = Active();
  return b != nullptr && b->CharReady();
}

uint8_t Link::TakeChar() {
  LinkBackend* b = Active();
  return b != nullptr ? b->TakeChar() : 0;
}

bool Link::Carrier() {
  LinkBackend* b = Active();
  return b != nullptr && b->Carrier();
}

void Link::Drain() {
  if (LinkBackend* b = Active()) b->Drain();
}

void Link::Purge() {
  if (LinkBackend* b = Active()) b->Purge();
}

// Closing goes to the chosen back-end even when no open succeeded, as the drivers' close
// releases whatever they hold.
void Link::Close() {
  if (LinkBackend* b = Current()) b->Close();
  state_ = State::kClosed;
}

}  // namespace door::serial
