"""A caller who sends faster than the game reads, on every kind of line: the node's memory stays
within a fixed bound, and the door still answers afterwards.

Two floods each, at full speed for half of MOONFLIP_FLOOD_SECONDS (default 30) each:
- keys that the door reads and drops (Ctrl-A) while the menu waits: the door takes them as fast
  as it can, and the menu answers at once when the flood stops;
- keys that the menu answers by drawing the board again, from a caller who reads nothing: the
  door's output fills and it stops reading, and the line holds the caller back.
Throughout, the door's resident memory (VmRSS) is sampled; it may not grow by more than
GROWTH_BOUND_KB over what it was at the menu before the flood."""
import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from caller import (ANY_KEY, INSTRUCTIONS, MENU_IN_STREAM, PipeCaller, PtyCaller,  # noqa: E402
                    SerialCaller, SocketCaller, remote_door)
from harness import DoorDir  # noqa: E402

SECONDS = float(os.environ.get("MOONFLIP_FLOOD_SECONDS", "30"))
# What the door may grow by under a flood: its buffers are a few KB each, so anything near a
# megabyte a second of flood would show at once.
GROWTH_BOUND_KB = 4096
CHUNK = b"\x01" * 65536
GARBAGE = b"x" * 65536


def rss_kb(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def flood(c, data, seconds, read_output):
    return flood_of(c, c.proc.pid, data, seconds, read_output)


def flood_of(c, pid, data, seconds, read_output):
    """Sends data over and over for seconds, without blocking, reading what comes back only
    when read_output; returns the bytes sent and the highest VmRSS of process pid seen."""
    os.set_blocking(c.write_fd, False)
    sent, highest = 0, 0
    end = time.time() + seconds
    next_sample = 0.0
    while time.time() < end:
        try:
            sent += os.write(c.write_fd, data)
        except BlockingIOError:
            time.sleep(0.001)  # the line is full: the door is holding the caller back
        if read_output:
            c._pump(0)
            c.received = c.received[-65536:]  # the flood's screens are not kept
        if time.time() >= next_sample:
            highest = max(highest, rss_kb(pid))
            next_sample = time.time() + 0.2
    os.set_blocking(c.write_fd, True)
    return sent, highest


CALLERS = {
    "pipes": lambda d: PipeCaller(d),
    "socket": lambda d: SocketCaller(d, kind="fd"),
    "pty": lambda d: PtyCaller(d),
    "tcp with telnet": lambda d: SocketCaller(d, kind="tcp", options=",telnet"),
    "serial device": lambda d: SerialCaller(d),
}


class Flood(unittest.TestCase):
    def test_a_flood_leaves_the_nodes_memory_bounded_on_every_line(self):
        for kind, make in CALLERS.items():
            with self.subTest(line=kind), DoorDir() as d:
                remote_door(d)
                c = make(d)
                try:
                    c.wait_for(INSTRUCTIONS)
                    c.send("n")
                    c.wait_for(MENU_IN_STREAM, since=len(c.received))
                    time.sleep(0.5)
                    before = rss_kb(c.proc.pid)

                    sent, highest = flood(c, CHUNK, SECONDS / 2, read_output=True)
                    print(f"{kind}: {sent / 1e6:.0f} MB of Ctrl-A in {SECONDS / 2:.0f} s, "
                          f"VmRSS {before} KB before, {highest} KB at most", file=sys.stderr)
                    self.assertLess(highest - before, GROWTH_BOUND_KB)
                    # The menu answers at once: the scores, a key, the menu again.
                    mark = len(c.received)
                    c.send("s")
                    c.wait_for(ANY_KEY, since=mark, timeout=30)
                    mark = len(c.received)
                    c.send("x")
                    c.wait_for(MENU_IN_STREAM, since=mark)

                    sent, highest = flood(c, GARBAGE, SECONDS / 2, read_output=False)
                    print(f"{kind}: {sent / 1e6:.1f} MB of keys sent while the caller reads "
                          f"nothing, VmRSS {highest} KB at most", file=sys.stderr)
                    self.assertLess(highest - before, GROWTH_BOUND_KB)
                    self.assertIsNone(c.proc.poll())  # still there, holding the caller back
                finally:
                    c.close()


if __name__ == "__main__":
    unittest.main()
