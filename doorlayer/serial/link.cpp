// Placeholder: replaced by the real implementation.
#include "doorlayer/serial/link.h"

namespace door::serial {

void Link::SetBackend(LinkDriver, std::unique_ptr<LinkBackend>) {}
bool Link::Open(uint16_t) { return false; }
void Link::SetSpeed(uint16_t) {}
void Link::Send(uint8_t) {}
bool Link::CharReady() { return false; }
uint8_t Link::Receive() { return 0; }
bool Link::Carrier() { return false; }
void Link::Drain() {}
void Link::Purge() {}
void Link::Close() {}
void Link::Flush() {}
int Link::InputFd() { return -1; }
LinkBackend* Link::Current() { return nullptr; }

}  // namespace door::serial
