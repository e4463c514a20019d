"""A UTF-8 terminal on a slow serial line (a tty: device, one end of a socat pseudo-terminal
pair, with the drop file's speed): its answer to the cursor probe comes a byte time apart, ten
bits a byte, after the probe itself has taken its time to arrive. At 300, 1200 and 2400 bps the
door decides UTF-8, and nothing of the report reaches the game as keys: the first question
still waits for the caller's answer."""
import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from caller import INSTRUCTIONS, MENU_IN_STREAM, SerialCaller, remote_door  # noqa: E402
from harness import DoorDir  # noqa: E402
from terminals import XTERM, CallerTerminal  # noqa: E402

FULL_BLOCK_UTF8 = "\u2588".encode()


class SlowTerminal:
    """An xterm-family terminal behind a line of bps bits a second: the probe reaches it a byte
    time per byte after it was sent, and its answer goes back a byte at a time. (What follows
    is taken at once: a title's few kilobytes would take minutes at 300 bps.)"""

    def __init__(self, caller, bps):
        self.c, self.byte_s = caller, 10.0 / bps
        self.term = CallerTerminal(kind=XTERM)
        self.fed = 0
        self.answered = False

    def pump(self, seconds):
        end = time.time() + seconds
        while time.time() < end:
            self.c._pump(0.02)
            fresh = self.c.received[self.fed:]
            if not fresh:
                continue
            self.fed = len(self.c.received)
            if not self.answered:
                time.sleep(len(fresh) * self.byte_s)  # the bytes take their time on the line
            self.term.feed(fresh)
            for b in self.term.answers():
                self.answered = True
                self.c.send(bytes([b]))
                time.sleep(self.byte_s)


class SlowLines(unittest.TestCase):
    def test_utf8_decided_at_every_slow_speed(self):
        for bps in (300, 1200, 2400):
            with self.subTest(bps=bps), DoorDir() as d:
                remote_door(d, graphics=3, speed=bps)
                c = SerialCaller(d)
                try:
                    t = SlowTerminal(c, bps)
                    end = time.time() + 20
                    while INSTRUCTIONS not in c.text() and time.time() < end:
                        t.pump(0.1)
                    self.assertIn(INSTRUCTIONS, c.text())
                    self.assertIn(FULL_BLOCK_UTF8, c.received)  # the title in UTF-8
                    t.pump(1.0)  # a report's bytes taken for keys would answer the question
                    self.assertNotIn(MENU_IN_STREAM, c.text())
                    c.send("n")
                    c.wait_for(MENU_IN_STREAM)
                finally:
                    c.close()


if __name__ == "__main__":
    unittest.main()
