"""A caller on an rlogin line: a small rlogin client of the test's own sends the handshake,
takes the door's answer (one NUL) and its urgent question for the window's size (80h out of
band), and tells its window; then the whole visit is played. The line waited for by the door
(rlogin:127.0.0.1:0) and handed over on its standard input and output (rlogin), as socket
activation hands it; the caller is who the handshake says, of a BBS tag that the control file
takes from the loopback address. A connection whose first bytes are no rlogin handshake, and an
rlogin binding on pipes, end the visit."""
import contextlib
import os
import select
import socket
import struct
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from caller import (CONTROL, SETTINGS, Caller, ListenDoor, door_argv, door_env,  # noqa: E402
                    ended_on_pipes, visit)
from harness import DoorDir  # noqa: E402

HANDSHAKE = b"\0mary\0[NOB]Mary Smith\0ansi-bbs/38400\0"


def remote_door(d):
    """Makes d the door directory of a door server of one BBS, NOB, that calls by plain rlogin
    from this machine."""
    d.write("MOONFLIP.CTL", CONTROL + "BBSTAG NOB from:127.0.0.1\r\n")
    d.write("MOONFLIP.CFG", SETTINGS)


def window(rows, columns):
    """The client's window message: the mark, then rows, columns and pixel sizes."""
    return b"\xff\xffss" + struct.pack(">HHHH", rows, columns, 0, 0)


class RloginClient(Caller):
    """The client's end of a TCP connection to the door (proc)."""

    def __init__(self, proc, sock):
        super().__init__()
        self.proc = proc
        self.sock = sock
        self.read_fd = self.write_fd = sock.fileno()

    def log_in(self, rows, columns):
        """Sends the handshake, then waits for the answer and the question and tells the
        window; returns the answer's bytes and the urgent byte."""
        self.sock.sendall(HANDSHAKE)
        answer = self.sock.recv(1) if select.select([self.sock], [], [], 10)[0] else b""
        ready = select.select([], [], [self.sock], 10)[2]
        urgent = self.sock.recv(1, socket.MSG_OOB) if ready else b""
        self.sock.sendall(window(rows, columns))
        return answer, urgent

    def close(self):
        super().close()
        self.sock.close()


@contextlib.contextmanager
def rlogin_listener(d):
    """The door waiting on an rlogin listener, and the client connected to it (yielded); both
    closed at the end."""
    door = ListenDoor(d, binding="rlogin:127.0.0.1:0")
    c = RloginClient(door.proc, socket.create_connection(("127.0.0.1", door.port)))
    try:
        yield c
    finally:
        c.close()
        door.close()


class RloginLine(unittest.TestCase):
    def test_a_whole_visit_through_the_rlogin_listener(self):
        with DoorDir() as d:
            remote_door(d)
            with rlogin_listener(d) as c:
                self.assertEqual(c.log_in(rows=20, columns=60), (b"\0", b"\x80"))
                # The window told reaches the door: its notice of a small window.
                c.wait_for("Your window is 60x20")
                self.assertEqual(visit(c), 0)
                self.assertIn("Thank you for playing Moonflip!", c.text())
                self.assertIn(b"[NOB] Mary Smith", d.read("MOONFLIP.USR"))

    def test_a_connection_handed_over_on_standard_input_and_output(self):
        with DoorDir() as d, socket.create_server(("127.0.0.1", 0)) as listener:
            remote_door(d)
            mine = socket.create_connection(listener.getsockname())
            theirs, _ = listener.accept()
            proc = subprocess.Popen(door_argv(d, "/Crlogin"), cwd=d.path, env=door_env(),
                                    stdin=theirs, stdout=theirs, stderr=subprocess.PIPE,
                                    start_new_session=True)
            theirs.close()
            c = RloginClient(proc, mine)
            try:
                # A client that sends its window at once, before it is asked, is taken too.
                mine.sendall(HANDSHAKE + window(30, 64))
                c.wait_for("Your window is 64x30")
                self.assertEqual(c.received[:1], b"\0")
                self.assertEqual(visit(c), 0)
                self.assertIn(b"MARY", d.read("MOONFLIP.USR").upper())
                self.assertEqual(proc.stderr.read(), b"")
            finally:
                c.close()

    def test_a_connection_that_speaks_no_rlogin_ends_the_visit(self):
        with DoorDir() as d:
            remote_door(d)
            with rlogin_listener(d) as c:
                c.send(b"\xff\xfd\x18\xff\xfb\x1fmary\r\n")  # a telnet client's first words
                self.assertEqual(c.wait_exit(), 0)
                self.assertEqual(c.received, b"")
                self.assertFalse(os.path.exists(os.path.join(d.path, "MOONFLIP.USR")))

    def test_an_rlogin_line_on_pipes_is_a_start_up_error(self):
        with DoorDir() as d:
            remote_door(d)
            exit_code, received, errors = ended_on_pipes(d, "/Crlogin")
            self.assertEqual((exit_code, received), (0, b""))
            self.assertIn('/C: "rlogin": standard input is not a socket', errors)


if __name__ == "__main__":
    unittest.main()
