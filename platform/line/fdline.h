// A COM port's line over host descriptors: one for a socket or a terminal, two for standard
// input and output on pipes. Reads never block: the input buffer is refilled, as far as one
// read gives, only once it is empty and input may be waiting (see mayRead_), and the machine's
// wait is asked for input only then.
// Output collects in a buffer big enough for a whole screen, which Flush hands to the
// descriptor in as few writes as it takes, never waiting; while it is full the sender is held
// back (OutputRoom false); a purge drops what has not been written, each character whole.
// End of file and the errors of a line that is gone (EIO, ECONNRESET,
// EPIPE, ...) drop the carrier for good; output to a lost line is taken and discarded, so no
// sender waits for it. The descriptors are non-blocking while the line exists and get their
// flags back when it ends, or when the program ends any other way (see heldfd.h).
//
// On Windows a descriptor is a handle's number (handles always fit in 32 bits): a socket, a
// pipe or a COM port; any other handle (the NUL device, a file) is a line whose carrier is lost
// from the start, as reading one would never tell of a key nor wake the wait. A socket is read
// and written through a duplicate of its own, waited on through its event; what the line
// changed on it (the event, non-blocking mode) is put back when the line ends. What each
// system does with the ends is its own (platform/face/syslineends.h).
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/face/syslineends.h"
#include "platform/face/line.h"

namespace platform {


class FdLine : public Line {
 public:
  static constexpr size_t kInputBuffer = 4096;
  static constexpr size_t kOutputBuffer = 16384;

  // Reads from in, writes to out (the same descriptor for a socket); with owned, both are
  // closed when the line ends.
  FdLine(int in, int out, bool owned);
  ~FdLine() override;
  FdLine(const FdLine&) = delete;
  FdLine& operator=(const FdLine&) = delete;

  bool ByteReady() override;
  uint8_t TakeByte() override;
  bool OutputRoom() override;
  void Flush() override;
  bool PurgeOutput() override;
  bool Carrier() override;
  void SetSpeed(uint32_t) override {}
  WaitInterest Interest() const override;
  void InputMayWait(bool mayWait) override { mayRead_ = mayWait; }
  // Output is still buffered here that the system has not taken.
  bool OutputWaiting() const { return outputAt_ < output_.size(); }

 protected:
  void Put(uint8_t byte, OutputPart part) override;
  // The carrier is gone: nothing more is read, and what waits to be sent is dropped.
  void Lose();
  bool Lost() const { return lost_; }
  // The descriptor read from (on Windows, the handle's number).
  int InFd() const { return in_; }
  // Puts the terminal devices among the ends in raw mode (POSIX: a COM port's handle line on
  // Windows sets its own mode from the start).
  void MakeTerminalsRaw();
  // Sets the device's line speed to one of the standard speeds (bits per second).
  void SetDeviceSpeed(uint32_t bitsPerSecond);

 private:
  // One non-blocking read into the empty input buffer.
  void Refill();

  int in_, out_;
  bool lost_ = false;
  // Input may be waiting that no read has taken: from the start, after the machine's word
  // (InputMayWait), after output (the caller may answer it, and the program may look for that
  // without a wait, as a listing looks for its abort key) and after a read that filled the
  // buffer; not after a read that took less, which found all there was. Only the POSIX read
  // clears it, with a host whose wait gives the word; elsewhere the line reads as it always did.
  bool mayRead_ = true;
  std::vector<uint8_t> input_;
  size_t inputAt_ = 0;  // the next byte of input_ to be taken
  std::vector<uint8_t> output_;
  std::vector<OutputPart> parts_;  // what each byte of output_ is to a purge
  size_t outputAt_ = 0;            // the next byte of output_ to be written
  sys::LineHoldPtr ends_;  // the system's hold on the descriptors or handles
};

}  // namespace platform
