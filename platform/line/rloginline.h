// The rlogin protocol on a COM port's line, for a caller handed over by rlogin (RFC 1282). The
// client opens with its handshake, four NULs around three fields:
//
//   NUL client-user NUL server-user NUL terminal-type/speed NUL
//
// which the line reads before anything else (no field longer than kMaxField bytes, the whole
// within kHandshakeMs of the line's start, else the line is gone), answers with one NUL byte,
// and then asks for the client's window size with the urgent byte 80h. From then on the
// client's window messages, FF FF 73 73 and four 16-bit big-endian numbers (rows, columns, x
// and y pixels), are taken out of the input wherever they fall, also split across reads; every
// other byte is the caller's, FFh included. The door's output waits until the handshake has been
// answered, and goes out as it is: rlogin escapes nothing.
#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/face/clock.h"
#include "platform/line/filterline.h"

namespace platform {

// What the client's handshake says.
struct RloginHandshake {
  std::string clientUser, serverUser;
  std::string terminalType;  // the third field before its "/"
  uint32_t speed = 0;        // the number after it; 0 when there is none
  bool operator==(const RloginHandshake&) const = default;
};

// Reads what an rlogin client sends, a byte at a time, with no clock: the handshake, then the
// caller's bytes with the window messages taken out.
class RloginReader {
 public:
  static constexpr size_t kMaxField = 256;
  // A window message: its mark, then 8 bytes of sizes.
  static constexpr uint8_t kWindowMark[4] = {0xFF, 0xFF, 's', 's'};
  static constexpr size_t kWindowSizes = 8;

  // Takes one byte from the client; the caller's bytes that it frees go to data, in order (a
  // byte held as the possible start of a window message comes out with the one that shows it
  // is not). After a failure every byte is dropped.
  void Feed(uint8_t byte, std::deque<uint8_t>& data);

  // The handshake as read, once it is whole.
  const std::optional<RloginHandshake>& Handshake() const { return handshake_; }
  // The handshake broke its form: it did not begin with NUL, or a field was too long.
  bool Failed() const { return failed_; }
  // The last window size told (0: none yet), and how many window messages have come.
  int Rows() const { return rows_; }
  int Columns() const { return columns_; }
  int WindowsTold() const { return windows_; }

 private:
  void FieldEnds();
  void WindowByte(uint8_t byte, std::deque<uint8_t>& data);

  // The handshake's NULs seen (0 to 4); its field being read.
  int nuls_ = 0;
  std::string field_;
  RloginHandshake read_;
  std::optional<RloginHandshake> handshake_;
  bool failed_ = false;
  // Of a window message: the bytes of its mark held (they may yet be the caller's), and of its
  // sizes.
  size_t marked_ = 0;
  std::string sizes_;
  int rows_ = 0, columns_ = 0, windows_ = 0;
};

class RloginLine : public FilterLine {
 public:
  static constexpr int kHandshakeMs = 10000;
  // The urgent byte that asks the client for its window size.
  static constexpr uint8_t kWindowRequest = 0x80;

  // Speaks rlogin over inner, from now on the clock. askWindow sends the urgent byte after all
  // that inner has written: true once it has gone (or never can), false to be tried again at
  // the next flush (inner still holds the answer).
  RloginLine(std::unique_ptr<Line> inner, Clock& clock, std::function<bool()> askWindow);

  bool ByteReady() override;
  uint8_t TakeByte() override;
  // No room until the handshake has been answered, so that the answer's NUL is the first byte
  // the client gets.
  bool OutputRoom() override;
  void Flush() override;
  bool PurgeOutput() override;
  // Gone too when the handshake failed or did not come in time.
  bool Carrier() override;
  WaitInterest Interest() const override;

  // Reads what has come; true once the handshake is whole (the answer is then on its way),
  // false while it is still awaited or the line is gone.
  bool ReadHandshake();
  const std::optional<RloginHandshake>& Handshake() const { return reader_.Handshake(); }
  // The window size the client told (0: none yet), and whether it has told one.
  int Rows() const { return reader_.Rows(); }
  int Columns() const { return reader_.Columns(); }
  bool WindowTold() const { return reader_.WindowsTold() > 0; }

 protected:
  // The door's output; none reaches the client before the handshake's answer (a line gone
  // before it drops it).
  void Put(uint8_t byte, OutputPart part) override;
  // Feeds the byte to the reader, which puts the caller's bytes in ready_: it gives none itself.
  bool Filter(uint8_t byte, uint8_t* data) override;
  // The answer's NUL, while the inner line had no room for it.
  void MoveHeld() override;
  bool Holding() const override { return answerHeld_; }

 private:
  bool TooLate() const;

  Clock& clock_;
  std::function<bool()> askWindow_;
  int64_t deadlineMs_;
  RloginReader reader_;
  std::deque<uint8_t> ready_;  // the caller's bytes, for the door
  bool answered_ = false;      // the handshake's answer is put out (or held)
  bool answerHeld_ = false;
  bool windowAsked_ = false;
};

}  // namespace platform
