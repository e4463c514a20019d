// The telnet protocol on a COM port's line, for a caller with a telnet client. At the start
// the door offers to echo and to suppress go-ahead, and asks the client to suppress go-ahead
// too, so that the client sends each character as it is typed and shows only what the door
// echoes; then it asks the client for its terminal's names (TERMINAL-TYPE, RFC 1091) and its
// window's size (NAWS, RFC 1073), and, when AskCharset is called, offers to agree on the
// character set (CHARSET, RFC 2066) with UTF-8 and code page 437 on offer. The names are asked
// for one after the other until one comes again or kMaxTerminalNames have come. Every other
// option the client offers or asks for is refused. Commands and
// negotiations (subnegotiations included) are taken out of the input, also when they are split
// across reads; IAC IAC is a data byte FFh, and a CR that the client sends as CR NUL or CR LF
// is one CR. A subnegotiation that runs past kMaxSubnegotiation bytes without its IAC SE is
// given up, and what follows is the caller's again. A byte FFh of the door's output is sent
// doubled. A purge of the output keeps the negotiations and never parts an FFh from its
// double.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/face/callerterminal.h"
#include "platform/line/filterline.h"

namespace platform {

class TelnetLine : public FilterLine {
 public:
  // Telnet's command bytes and the options the door speaks of.
  static constexpr uint8_t kIac = 255, kDont = 254, kDo = 253, kWont = 252, kWill = 251;
  static constexpr uint8_t kSb = 250, kSe = 240;
  static constexpr uint8_t kEcho = 1, kSuppressGoAhead = 3, kTerminalType = 24, kWindowSize = 31;
  static constexpr uint8_t kCharset = 42;
  // The terminal names asked for at most, and the bytes kept of each (RFC 1091 allows 40).
  static constexpr size_t kMaxTerminalNames = 8;
  static constexpr size_t kMaxNameLength = 40;
  // How far the client has answered one of the door's questions: not asked, asked with no word
  // back yet, agreed with its subnegotiation still to come, or answered (refused included).
  enum class Progress { kNotAsked, kWaiting, kTalking, kDone };
  // Answers to negotiations held while the line has no room, at most this many bytes (a client
  // that negotiates without reading its answers gets no more of them).
  static constexpr size_t kMaxAnswers = 1024;
  // The longest subnegotiation taken, in bytes after IAC SB (the option included) up to its
  // IAC SE, as they arrive. Real ones are far shorter: a window size is 5 bytes (9 with every
  // size byte doubled), a terminal type at most 42 (names are at most 40 characters), a
  // client's list of character sets a few hundred. A client that never closes one (a fault or
  // a hostile caller) would otherwise swallow every later key.
  static constexpr size_t kMaxSubnegotiation = 1024;

  // Speaks telnet over inner; the door's offers go out with the first flush.
  explicit TelnetLine(std::unique_ptr<Line> inner);

  bool PurgeOutput() override;

  // Offers CHARSET (WILL CHARSET); once the client agrees, the door requests UTF-8 or code page
  // 437 of it.
  void AskCharset();
  // How far the client has answered about kTerminalType, kWindowSize or kCharset.
  Progress Answered(uint8_t option) const;
  // The terminal's names as the client gave them, in order; its window's columns and rows (0
  // for not told); the character set it accepted, when it accepted one the door knows.
  const std::vector<std::string>& TerminalNames() const { return names_; }
  int Columns() const { return columns_; }
  int Rows() const { return rows_; }
  std::optional<Charset> AgreedCharset() const { return charset_; }

 protected:
  void Put(uint8_t byte, OutputPart part) override;
  // Filters one byte from the client; true with *data set when it is a byte of the caller's.
  bool Filter(uint8_t byte, uint8_t* data) override;
  // Moves held answers and a held second FFh into the inner line as far as it has room.
  void MoveHeld() override;
  bool Holding() const override { return !held_.empty(); }

 private:
  enum class State { kData, kCr, kIac, kOption, kSub, kSubIac };
  bool GiveUpSubnegotiation(uint8_t byte, uint8_t* data);
  // Answers the client's verb (WILL, WONT, DO, DONT) about option.
  void Negotiate(uint8_t verb, uint8_t option);
  // The client's WILL or WONT about an option of its own that the door asked for.
  void ClientOption(uint8_t option, bool will);
  // The client's DO or DONT about CHARSET.
  void CharsetOption(bool does);
  // A whole subnegotiation from the client, its IAC IAC made one FFh.
  void Subnegotiation();
  void TerminalTypeIs(const std::string& name);
  void CharsetAnswer(uint8_t command, const std::string& text);
  void Answer(uint8_t verb, uint8_t option);
  // Sends IAC SB, the bytes, IAC SE.
  void SendSubnegotiation(const std::string& bytes);
  void Hold(uint8_t byte);
  State state_ = State::kData;
  uint8_t verb_ = 0;
  size_t subLength_ = 0;  // bytes of the subnegotiation being read
  std::string sub_;       // and those of them kept
  // Bytes for the client that the inner line had no room for yet: answers, and an FFh's double.
  struct Held {
    uint8_t byte;
    OutputPart part;
  };
  std::vector<Held> held_;
  // The options in force: the door echoes, the door and the client suppress go-ahead.
  bool echo_ = true, suppressGoAhead_ = true, clientSuppressesGoAhead_ = true;
  // The client's terminal type and window size, and the door's CHARSET: in force, and how far
  // the client has answered.
  bool terminalTypeOn_ = false, windowSizeOn_ = false, charsetOn_ = false;
  bool charsetOffered_ = false;
  Progress terminalType_ = Progress::kWaiting, windowSize_ = Progress::kWaiting;
  Progress charsetProgress_ = Progress::kNotAsked;
  std::vector<std::string> names_;
  int columns_ = 0, rows_ = 0;
  std::optional<Charset> charset_;
};

}  // namespace platform
