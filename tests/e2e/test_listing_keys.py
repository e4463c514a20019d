"""The caller's keys during a long listing, on an inherited socket pair with small buffers (4 KB
each way): a caller who reads the listing as fast as it comes, and one who stops reading part
way, then types Ctrl-K, Ctrl-C, or Ctrl-S and Ctrl-C, and reads again half a second later. The
key is always taken: the listing is cut short; and where the caller had stopped reading, what
follows the key is no more than the connection can hold (the door's own buffers, some 16 KB,
are dropped). Each case runs MOONFLIP_LISTING_RUNS times (default 2), over both serial
back-ends."""
import os
import select
import socket
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from caller import (ANY_KEY, CONTROL, INSTRUCTIONS, door_argv, door_env, plain,  # noqa: E402
                    remote_door)
from harness import DoorDir  # noqa: E402

PAGE_PROMPT = "Continue,Stop,Non-stop ?"
LINES = 4000
INSTRUCT = "".join(f"Line {n:04} of the house rules, long enough to fill a slow line.\r\n"
                   for n in range(1, LINES + 1))
BUFFER = 4096
# The line end after the aborted listing, the colour and "Press [ANY KEY]" prompt.
TAIL = 512
RUNS = int(os.environ.get("MOONFLIP_LISTING_RUNS", "2"))


class Visit:
    """The door on one end of a socket pair whose buffers hold BUFFER bytes each way."""

    def __init__(self, d):
        self.sock, theirs = socket.socketpair()
        for s in (self.sock, theirs):
            s.setsockopt(socket.SOL_SOCKET, socket.SO_SNDBUF, BUFFER)
            s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, BUFFER)
        # What the kernel lets the door's end hold, as it reports it (twice what was asked).
        self.kernel_holds = theirs.getsockopt(socket.SOL_SOCKET, socket.SO_SNDBUF)
        env = door_env({"DOOR_COM1": f"fd:{theirs.fileno()}"})
        self.proc = subprocess.Popen(door_argv(d), env=env, pass_fds=(theirs.fileno(),),
                                     cwd=d.path, stdin=subprocess.DEVNULL,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        theirs.close()
        self.received = b""

    def read(self, timeout=0.02, size=1024):
        ready, _, _ = select.select([self.sock], [], [], timeout)
        if ready:
            self.received += self.sock.recv(size)

    def read_until(self, text, since=0, seconds=20.0):
        end = time.time() + seconds
        while time.time() < end:
            if text in plain(self.received[since:]):
                return True
            if self.proc.poll() is not None:
                return False
            self.read()
        return False

    def close(self):
        if self.proc.poll() is None:
            self.proc.kill()
        self.proc.wait()
        self.sock.close()


class ListingKeys(unittest.TestCase):
    def listing(self, d, control, key, stops):
        """One visit to the instructions; the bytes the caller got after the key, and what the
        connection can hold."""
        d.write("MOONFLIP.CTL", CONTROL + control)
        v = Visit(d)
        try:
            self.assertTrue(v.read_until(INSTRUCTIONS))
            v.sock.send(b"y")
            self.assertTrue(v.read_until(PAGE_PROMPT))
            v.sock.send(b"n")  # non-stop
            while "Line 0060" not in plain(v.received):
                v.read(size=256)
            if stops:
                time.sleep(0.3)  # the door fills what the connection holds, then waits
            mark = len(v.received)
            v.sock.send(key)
            if stops:
                time.sleep(0.5)
            self.assertTrue(v.read_until(ANY_KEY, since=mark),
                            f"no prompt after the key; got {plain(v.received)[-300:]!r}")
            return v.received, len(v.received) - mark, v.kernel_holds
        finally:
            v.close()

    def test_the_key_is_always_taken(self):
        keys = {"Ctrl-K": b"\x0b", "Ctrl-C": b"\x03", "Ctrl-S, Ctrl-C": b"\x13\x03"}
        drivers = {"FOSSIL": "", "internal": "INTERNAL\r\n"}
        with DoorDir() as d:
            remote_door(d)
            d.write("INSTRUCT.DOC", INSTRUCT)
            for name, key in keys.items():
                for driver, control in drivers.items():
                    for stops in (False, True):
                        for run in range(RUNS):
                            with self.subTest(key=name, driver=driver, stops=stops, run=run):
                                got, after, held = self.listing(d, control, key, stops)
                                self.assertFalse(f"Line {LINES:04} " in plain(got),
                                                 "the whole listing came after the key")
                                if stops:
                                    self.assertLessEqual(after, held + TAIL)


if __name__ == "__main__":
    unittest.main()
