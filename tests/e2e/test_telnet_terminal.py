"""What Debian's telnet client tells the door of its terminal on the trial listener: the name
in TERM and the size of its window, shown to the sysop in the system information and the
monitor's list; a window smaller than the board gets a notice before anything else, the sysop's
screen none."""
import os
import re
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from caller import INSTRUCTIONS, LocalScreenTelnet, remote_door, visit  # noqa: E402
from harness import BIN, DoorDir  # noqa: E402

NOTICE = b"Your window is 60x20; this game is drawn for 80x25 and may not fit.\r\n"


def listed(d):
    done = subprocess.run([os.path.join(BIN, "mfmonitor")], cwd=d.path, capture_output=True,
                          timeout=20)
    return done.stdout.decode("utf-8", "replace")


class TelnetTerminal(unittest.TestCase):
    def test_the_clients_terminal_name_and_window(self):
        for cols, rows in ((100, 30), (60, 20)):
            with self.subTest(size=f"{cols}x{rows}"), DoorDir() as d:
                remote_door(d, graphics=3)
                c = LocalScreenTelnet(d, options="", term="vt220", cols=cols, rows=rows)
                try:
                    c.wait_for(INSTRUCTIONS)
                    # Nothing answers the cursor report on the client's pseudo-terminal.
                    shown = f"CP437 (no report), VT220, {cols}x{rows}"
                    # The sysop's screen draws the row's words with a cursor move between them.
                    drawn = re.sub(rb"\x1b\[14;\d+H", b" ", c.sysop_output())
                    self.assertIn(b"Terminal: " + shown.encode() + b"\x1b", drawn)
                    self.assertRegex(listed(d), r"(?m)^   1  MARY SMITH +45 min   "
                                     + shown.replace("(", r"\(").replace(")", r"\)") + "$")
                    got = c.received[c.start:]
                    small = cols < 80
                    self.assertEqual(NOTICE in got, small)
                    if small:  # after the colours, before the credit
                        self.assertRegex(got, rb"^(\xff[\xfb-\xfe].|\xff\xfa.*?\xff\xf0|\r|"
                                         rb"\xc3\xa9|\x04|\x1b\[6n|\x1b\[K)*\x1b\[0;37m\x1b\[40m"
                                         + NOTICE + b"\r\nMoonflip door layer")
                    self.assertNotIn(b"this game is drawn for", c.sysop_output())
                    c.send(b"n")
                    self.assertEqual(visit_rest(c), 0)
                finally:
                    c.close()


def visit_rest(c):
    from caller import ANY_KEY, MENU_IN_STREAM
    c.wait_for(MENU_IN_STREAM)
    c.send(b"q")
    c.wait_for(ANY_KEY)
    c.send(b"x")
    return c.wait_exit()


if __name__ == "__main__":
    unittest.main()
