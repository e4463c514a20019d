"""A caller whose window is smaller than the game's screen is told so before the title, and the
notice stands on the caller's screen for its pause: the door's pauses are scaled up here, and
the caller's screen is read while the notice stands, before the title's clear has come."""
import os
import re
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from caller import INSTRUCTIONS, LocalScreenTelnet, remote_door  # noqa: E402
from harness import DoorDir  # noqa: E402
from terminals import CallerTerminal  # noqa: E402

NOTICE = "Your window is 60x20; this game is drawn for 80x25 and may not fit."
# The title's clear: FF, or the ANSI clear that follows it for an ANSI caller.
CLEAR = re.compile(rb"\x0c|\x1b\[2J")


def screen_of(received):
    term = CallerTerminal()
    term.feed(received)
    return term.rows()


class SmallWindowNotice(unittest.TestCase):
    def test_the_notice_stands_before_the_title(self):
        with DoorDir() as d:
            remote_door(d, graphics=3)
            # Three times the door's pauses: the notice stands nine seconds.
            c = LocalScreenTelnet(d, options="", cols=60, rows=20, env={"DOOR_PAUSE_SCALE": "3"})
            try:
                c.wait_for(NOTICE, since=c.start)
                shown = c.received[c.start:]
                self.assertIsNone(CLEAR.search(shown), "the title came with the notice")
                self.assertIn(NOTICE, screen_of(shown))
                c.wait_for(INSTRUCTIONS, timeout=60)
                got = c.received[c.start:]
                clear = CLEAR.search(got, len(shown))
                self.assertIsNotNone(clear, "no clear before the title")
                # Nothing before the title's clear took the notice off the screen.
                self.assertIn(NOTICE, screen_of(got[:clear.start()]))
            finally:
                c.close()


if __name__ == "__main__":
    unittest.main()
