// The FOSSIL back-end: every operation is a call of the FOSSIL driver that the BBS machine has
// loaded, through software interrupt 14h, with the function in AH and the FOSSIL port in DX.
#pragma once
#include <cstdint>

#include "doorlayer/serial/link.h"
#include "platform/hw/cpu.h"

namespace door::serial {

class FossilDriver : public LinkBackend {
 public:
  explicit FossilDriver(platform::Cpu& cpu);

  // The driver keeps its own rings: their sizes are not the door's to give.
  [[nodiscard]] bool Open(uint16_t comPort, RingSizes rings) override;
  void SetSpeed(uint16_t bitsPerSecond) override;
  void Send(uint8_t ch) override;
  bool OutputRoom() override;
  bool CharReady() override;
  uint8_t TakeChar() override;
  bool Carrier() override;
  void Drain() override;
  void Purge() override;
  void Close() override;

  // The AL value of the set-speed call: the speed's code with 8 data bits, no parity, 1 stop.
  static uint8_t SpeedCode(uint16_t bitsPerSecond);
  // The FOSSIL port (COM number less one) of the last open, as it goes in DX.
  uint16_t FossilPort() const { return fossilPort_; }

 private:
  // Calls the driver with this function and the FOSSIL port; the registers as it left them.
  struct Result {
    uint8_t ah, al;
    uint16_t ax;
  };
  Result Call(uint8_t function, uint8_t al = 0, uint16_t bx = 0);

  platform::Cpu& cpu_;
  uint16_t fossilPort_ = 0;
  bool stalled_ = false;  // a send timed out: the line counts as lost
};

}  // namespace door::serial
