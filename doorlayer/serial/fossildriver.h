// The FOSSIL back-end: every operation is a call of the FOSSIL driver that the BBS machine has
// loaded, through software interrupt 14h, with the function in AH and the FOSSIL port in DX.
#pragma once
#include <cstdint>

#include "doorlayer/serial/link.h"

namespace platform {
class Pc;
}

namespace door::serial {

class FossilDriver : public LinkBackend {
 public:
  FossilDriver(platform::Pc& pc, Link& front);

  bool Open(uint16_t comPort) override;
  void SetSpeed(uint16_t bitsPerSecond) override;
  void Send(uint8_t ch) override;
  bool CharReady() override;
  uint8_t Receive() override;
  bool Carrier() override;
  void Drain() override;
  void Purge() override;
  void Close() override;

  // The AL value of the set-speed call: the speed's code with 8 data bits, no parity, 1 stop.
  static uint8_t SpeedCode(uint16_t bitsPerSecond);

 private:
  // Calls the driver with this function and the FOSSIL port; the registers as it left them.
  struct Result {
    uint8_t ah, al;
    uint16_t ax;
  };
  Result Call(uint8_t function, uint8_t al = 0, uint16_t bx = 0);

  platform::Pc& pc_;
  Link& front_;
  bool stalled_ = false;  // a send timed out: the line counts as lost
};

}  // namespace door::serial
