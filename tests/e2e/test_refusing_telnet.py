"""A telnet client that refuses every option the door asks for or offers, on the door's trial
listener: the door still finds out the terminal from its answer to the cursor report (or from
its silence) and the visit goes on to its end."""
import os
import select
import socket
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from caller import INSTRUCTIONS, MENU_IN_STREAM, ListenDoor, remote_door  # noqa: E402
from harness import DoorDir  # noqa: E402
from terminals import TELNET_COMMAND  # noqa: E402

IAC, WILL, WONT, DO, DONT = 255, 251, 252, 253, 254
FULL_BLOCK_CP437, FULL_BLOCK_UTF8 = b"\xdb", "\u2588".encode()


class RefusingClient:
    """Connects to port; answers WILL with DONT and DO with WONT, takes the data out of the
    rest, and answers a cursor report with column (None: never)."""

    def __init__(self, port, column):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=10)
        self.column, self.data, self.raw, self.refused = column, b"", b"", 0

    def pump(self, timeout=0.05):
        ready, _, _ = select.select([self.sock], [], [], timeout)
        if not ready:
            return False
        got = self.sock.recv(65536)
        if not got:
            return False
        self.raw += got
        out, i = bytearray(), 0
        while i < len(self.raw):
            m = TELNET_COMMAND.match(self.raw, i)
            if m:
                verb = self.raw[i + 1]
                if verb in (WILL, DO):
                    self.sock.sendall(bytes([IAC, DONT if verb == WILL else WONT,
                                             self.raw[i + 2]]))
                    self.refused += 1
                out += m.group(1) or b""
                i = m.end()
            elif self.raw[i] == IAC:
                break  # a command not yet whole
            else:
                out.append(self.raw[i])
                i += 1
        self.raw = self.raw[i:]
        before = self.data
        self.data += bytes(out)
        if self.column is not None and b"\x1b[6n" in self.data and b"\x1b[6n" not in before:
            self.sock.sendall(b"\x1b[1;%dR" % self.column)
        return True

    def wait_for(self, text, timeout=10.0):
        end = time.time() + timeout
        while text not in self.data.decode("latin-1"):
            if time.time() > end:
                raise AssertionError(f"{text!r} never came: {self.data[-300:]!r}")
            self.pump()

    def send(self, keys):
        self.sock.sendall(keys)


class RefusingTelnet(unittest.TestCase):
    def test_a_client_that_refuses_every_option(self):
        # A UTF-8 terminal's answer, a byte-per-character one's, and none.
        for column, utf8 in ((2, True), (3, False), (None, False)):
            with self.subTest(column=column), DoorDir() as d:
                remote_door(d, graphics=3)
                door = ListenDoor(d)
                try:
                    c = RefusingClient(door.port, column)
                    c.wait_for(INSTRUCTIONS)
                    c.send(b"n")
                    c.wait_for(MENU_IN_STREAM)
                    c.send(b"q")
                    c.wait_for("Press [")
                    c.send(b"x")
                    self.assertEqual(door.wait_exit(), 0)
                    while c.pump():
                        pass
                    self.assertGreater(c.refused, 0)  # the door did ask
                    self.assertEqual(FULL_BLOCK_UTF8 in c.data, utf8)
                    self.assertEqual(FULL_BLOCK_CP437 in c.data, not utf8)
                    c.sock.close()
                finally:
                    door.close()


if __name__ == "__main__":
    unittest.main()
