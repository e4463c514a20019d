"""The terminal programs callers use, telnetting to a door on its trial listener on the
loopback, with nothing telling the door what they are: Debian's xterm (UTF-8) and PuTTY (its
default settings, and with its remote character set CP437), on a virtual X display, typed on
with xdotool. The board and the scores are taken as pictures (kept in MOONFLIP_PICTURES when
set); xterm's screen is read as text, PuTTY's pictures are tested for the board's box lines."""
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from caller import ListenDoor  # noqa: E402
from harness import BIN, DoorDir  # noqa: E402
from remote_visit import game_door  # noqa: E402
from screens import read_saved  # noqa: E402
from x_terminals import (XDisplay, longest_thin_line, missing_tools, pixels,  # noqa: E402
                         window_geometry)

# From the title to the board, and a whole game of three rounds on to the scores: a bet of 19
# taken back to 10 with Backspace, no bonus card, the new champion's screen, S.
TO_BOARD = ["n"]
TO_SCORES = (["p", "1", "9", "<BackSpace>", "0", "<Return>"]
             + ["1", "2", "3", "n"] * 3 + ["x", "s"])


def node_listed(d):
    """mfmonitor's list of the door directory's nodes."""
    done = subprocess.run([os.path.join(BIN, "mfmonitor")], cwd=d.path, capture_output=True,
                          timeout=20)
    return done.stdout.decode("utf-8", "replace")


def told(charset):
    """What the program's telnet tells of its terminal, as mfmonitor lists it: the character set
    as the cursor report said it, the name in capitals and the window's size."""
    return rf"(?m)^   1  MARY SMITH +\d+ min   {charset} \(probed\), XTERM[-A-Z0-9]*, \d+x\d+$"


def pictures_dir():
    return os.environ.get("MOONFLIP_PICTURES") or tempfile.mkdtemp(prefix="moonflip-pics-")


@unittest.skipIf(missing_tools(), f"missing: {missing_tools()}")
class RealTerminals(unittest.TestCase):
    def visit(self, start, name, seen, check_board, check_scores=None, charset="UTF-8"):
        """A door on listen:, the program started by start(x, port, workdir), played to the
        board and to the scores; the pictures are NAME-board.png and NAME-scores.png. What
        seen(x, term, picture) gives at each is checked once both are taken."""
        out = pictures_dir()
        with DoorDir() as d:
            game_door(d)
            door = ListenDoor(d, binding="listen:127.0.0.1:0")
            try:
                with XDisplay(d.path) as x:
                    term = start(x, door.port, d.path)
                    time.sleep(1.5)  # the title
                    listing = node_listed(d)
                    x.type(term, TO_BOARD)
                    time.sleep(1.0)
                    x.picture(os.path.join(out, f"{name}-board.png"))
                    board = seen(x, term, os.path.join(out, f"{name}-board.png"))
                    x.type(term, TO_SCORES)
                    time.sleep(1.0)
                    x.picture(os.path.join(out, f"{name}-scores.png"))
                    scores = seen(x, term, os.path.join(out, f"{name}-scores.png"))
            finally:
                door.close()
        self.assertRegex(listing, told(charset))
        check_board(board)
        if check_scores:
            check_scores(scores)

    @staticmethod
    def xterm_text(x, term, picture):
        return [r.rstrip() for r in term.screen_text()]

    def xterm_board(self, rows):
        # The caller's 24 rows are the board as a BBS terminal shows it, nothing of the title.
        self.assertEqual(rows[:24], read_saved("remote-board")[:24])

    def xterm_scores(self, rows):
        text = "\n".join(rows)
        self.assertIn("Mary Smith", text)
        self.assertNotIn("THE STANDINGS", text)  # nothing left of the board

    def test_xterm(self):
        self.visit(lambda x, port, w: x.xterm(["telnet", "127.0.0.1", str(port)], w), "xterm",
                   self.xterm_text, self.xterm_board, self.xterm_scores)

    @staticmethod
    def putty_line(x, term, picture):
        """The longest box line in the window, and the window's width."""
        box = window_geometry(x, term.window)
        return longest_thin_line(pixels(picture, box)), box[2]

    def putty_board(self, seen):
        line, width = seen
        # The standings box runs across 77 of the 80 columns.
        self.assertGreater(line, width * 0.8, "no box line across the board")

    def test_putty_default_settings(self):
        self.visit(lambda x, port, w: x.putty(port), "putty-default", self.putty_line,
                   self.putty_board)

    # PuTTY with its remote character set CP437: it answers the probe as a byte-per-character
    # terminal, and the door serves it code page 437.
    def test_putty_with_cp437(self):
        self.visit(lambda x, port, w: x.putty(port, "CP437"), "putty-cp437", self.putty_line,
                   self.putty_board, charset="CP437")


if __name__ == "__main__":
    unittest.main()
