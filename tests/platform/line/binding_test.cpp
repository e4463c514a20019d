/*
 * Checks the conversion between a line setting's text and a Binding in both directions. Accepted
 * texts go through ParseBinding, have their fields compared with a table, and then go back through
 * BindingText, which must reproduce the input exactly. Rejected texts need only yield no value,
 * and the message for such a text is compared word for word.
 */
#include "platform/line/binding.h"

#include <gtest/gtest.h>

namespace {

using platform::Binding;
using platform::ParseBinding;
using Kind = Binding::Kind;

// The exact round trip means a row's text must be the spelling BindingText writes, so a second
// accepted spelling of the same binding would fail here.
TEST(Binding, GoodValues) {
  struct Case {
    const char* text;
    Kind kind;
    // Stays -1 for the other kinds, which keeps fd:0 distinct from no descriptor.
    int fd;
    // Brackets belong to the text only: "[::1]" gives "::1", while a zone such as "%lo" is kept.
    const char* host;
    int port;
    const char* path;
    // The setting in effect, not whether the option was written: a plain listen row expects true.
    bool telnet;
    bool utf8;
    bool rlogin = false;
  } cases[] = {
      {"stdio", Kind::kStdio, -1, "", 0, "", false, false},
      {"stdio,utf8", Kind::kStdio, -1, "", 0, "", false, true},
      {"stdio,telnet,utf8", Kind::kStdio, -1, "", 0, "", true, true},
      {"none", Kind::kNone, -1, "", 0, "", false, false},
      {"fd:0", Kind::kFd, 0, "", 0, "", false, false},
      {"fd:5,telnet", Kind::kFd, 5, "", 0, "", true, false},
      {"tcp:127.0.0.1:4001", Kind::kTcp, -1, "127.0.0.1", 4001, "", false, false},
      {"tcp:bbs.example:23,telnet", Kind::kTcp, -1, "bbs.example", 23, "", true, false},
      {"tcp:[::1]:65535", Kind::kTcp, -1, "::1", 65535, "", false, false},
      {"tcp:[fe80::1%lo]:23", Kind::kTcp, -1, "fe80::1%lo", 23, "", false, false},
      // The trial listener speaks telnet unless told not to; port 0 takes a free one.
      {"listen:127.0.0.1:2323", Kind::kListen, -1, "127.0.0.1", 2323, "", true, false},
      {"listen:localhost:0,notelnet", Kind::kListen, -1, "localhost", 0, "", false, false},
      {"listen:[::1]:2323,utf8", Kind::kListen, -1, "::1", 2323, "", true, true},
      {"tty:/dev/ttyS0", Kind::kTty, -1, "", 0, "/dev/ttyS0", false, false},
      {"tty:/dev/serial/by-id/usb-x:1,utf8", Kind::kTty, -1, "", 0, "/dev/serial/by-id/usb-x:1",
       false, true},
      // An rlogin line is handed over on standard input and output, or waited for; it never
      // speaks telnet.
      {"rlogin", Kind::kStdio, -1, "", 0, "", false, false, true},
      {"rlogin,utf8", Kind::kStdio, -1, "", 0, "", false, true, true},
      {"rlogin:127.0.0.1:0", Kind::kListen, -1, "127.0.0.1", 0, "", false, false, true},
      {"rlogin:[::1]:513,utf8", Kind::kListen, -1, "::1", 513, "", false, true, true},
  };
  for (const Case& c : cases) {
    std::optional<Binding> b = ParseBinding(c.text);
    // Stops the test at a rejected text, because the lines below dereference the optional.
    ASSERT_TRUE(b.has_value()) << c.text;
    EXPECT_EQ(b->kind, c.kind) << c.text;
    EXPECT_EQ(b->fd, c.fd) << c.text;
    EXPECT_EQ(b->host, c.host) << c.text;
    EXPECT_EQ(b->port, c.port) << c.text;
    EXPECT_EQ(b->path, c.path) << c.text;
    EXPECT_EQ(b->telnet, c.telnet) << c.text;
    EXPECT_EQ(b->utf8, c.utf8) << c.text;
    // Plain "rlogin" and "stdio" share a kind and differ only in this flag.
    EXPECT_EQ(b->rlogin, c.rlogin) << c.text;
    // Written back, each names itself as the sysop writes it.
    EXPECT_EQ(platform::BindingText(*b), c.text);
  }
}

// Many entries are one step from a good value: port 65536 is one past the highest, and port 0 is
// refused for tcp though listen takes it.
TEST(Binding, BadValues) {
  for (const char* text : {
           "",
           "STDIO",
           "stdio:",
           "stdio,",
           "stdio,bogus",
           "stdio,utf-8",
           "none,utf8",
           "serial",
           "fd:",
           "fd:x",
           "fd:-1",
           "fd:12345678",
           "fd:3 ",
           "tcp:nowhere",
           "tcp:127.0.0.1",
           "tcp::23",
           "tcp:127.0.0.1:0",
           "tcp:127.0.0.1:65536",
           "tcp:127.0.0.1:+23",
           "tcp:127.0.0.1:23x",
           "tcp:::1:23",
           "tcp:[]:23",
           "tcp:[12.1.1.1]:23",
           "tcp:bad host:23",
           "tcp:a/b:23",
           "listen:127.0.0.1:",
           "listen:127.0.0.1:2323,telnet,notelnet",
           "tty:",
           "tty",
           "RLOGIN",
           "rlogin:",
           "rlogin:127.0.0.1",
           "rlogin:127.0.0.1:65536",
           "rlogin,telnet",
           "rlogin:127.0.0.1:0,notelnet",
       }) {
    // The quotes make the empty text and the trailing space in "fd:3 " visible in a failure.
    EXPECT_FALSE(ParseBinding(text).has_value()) << '"' << text << '"';
  }
}

TEST(Binding, ErrorTextNamesTheVariableTheValueAndTheForms) {
  // Compared whole, so a change to the list of forms must be made here too.
  EXPECT_EQ(platform::NotABindingText("DOOR_COM1", "tcp:nowhere"),
            "DOOR_COM1: \"tcp:nowhere\" is not a binding (stdio, fd:N, tcp:HOST:PORT, "
            "listen:HOST:PORT, tty:PATH, rlogin, rlogin:HOST:PORT, none)");
}

}  // namespace
