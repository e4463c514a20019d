// The line wing: the callers' lines that the host puts on the COM ports, each a Line
// (line.h): this binding, and lines over descriptors, terminal devices, TCP, telnet and
// UTF-8. It uses the face's interface headers, the screen wing (code page 437) and the seam;
// system headers only in its .cpp files.
//
// How a COM port's line is bound on this host (the Binding of line.h), as the sysop writes it
// in DOOR_COM1 to DOOR_COM4 (or on the command line):
//
//   stdio               the door's standard input and output (a pseudo-terminal or pipes)
//   fd:N                descriptor N, inherited from the BBS (a socket, a pipe, a terminal)
//   tcp:HOST:PORT       a TCP connection the door makes to HOST
//   listen:HOST:PORT    the door waits on HOST:PORT for one caller (for trying the door;
//                       PORT 0 takes a free port)
//   tty:PATH            a serial device (or a pseudo-terminal) opened by path
//   rlogin              an rlogin connection handed over on standard input and output (a
//                       socket, as socket activation and inetd give it)
//   rlogin:HOST:PORT    the door waits on HOST:PORT for one rlogin connection (PORT 0 takes
//                       a free port)
//   none                no line: no carrier
//
// followed by options, each after a comma: ",telnet" speaks the telnet protocol on the line
// (the default for listen:, which ",notelnet" turns off), ",utf8" gives the caller UTF-8 for
// code page 437 (",cp437" names code page 437). Telnet is never spoken on an rlogin line, so
// neither telnet option goes with it. HOST is a name, an IPv4 literal, or an IPv6 literal in brackets ([::1]). A
// path holds no comma.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "platform/face/line.h"

namespace platform {

// The binding that text names; none when it names none.
[[nodiscard]] std::optional<Binding> ParseBinding(std::string_view text);
// The text that names binding, as the sysop would write it: ParseBinding gives binding back.
std::string BindingText(const Binding& binding);
// HOST:PORT as the sysop writes it, an IPv6 literal in brackets.
std::string HostAndPort(const std::string& host, int port);

// The start-up error for a value that is no binding, source being where it came from
// ("DOOR_COM1").
std::string NotABindingText(std::string_view source, std::string_view text);

}  // namespace platform
