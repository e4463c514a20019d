"""A BBS that converts for its caller: it reads the door's output as code page 437 and sends
each glyph to the caller's xterm-family terminal as UTF-8, the caller's keys back as they come.
Nobody tells the door. Its cursor probe's one UTF-8 character arrives as two glyphs, the terminal
moves two columns, and the door speaks code page 437, which the BBS expects: the caller's screen
shows the local screen, rows 1 to 24, cell for cell, through a whole game."""
import os
import select
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from caller import LocalScreenSocket  # noqa: E402
from harness import DoorDir  # noqa: E402
from moonflip_steps import top_ten  # noqa: E402
from remote_visit import CallerView, game_door, whole_game  # noqa: E402
from terminals import XTERM, cp437_text  # noqa: E402


class ConvertingBbs(LocalScreenSocket):
    """The door on an inherited socket whose far end is the BBS: what the caller receives is
    the door's bytes as code page 437 glyphs in UTF-8 (the controls a terminal acts on, ESC's
    sequences among them, pass as they are). door_bytes keeps what the door itself sent."""

    def __init__(self, d):
        self.door_bytes = b""
        super().__init__(d, kind="fd")

    def _pump(self, timeout):
        if self.line_gone or self.read_fd is None:
            return super()._pump(timeout)
        ready, _, _ = select.select([self.read_fd], [], [], timeout)
        if not ready:
            return False
        data = os.read(self.read_fd, 65536)
        if not data:
            self.line_gone = True
            return False
        self.door_bytes += data
        self.received += cp437_text(data).encode("utf-8")
        return True


class ConvertingBbsInFront(unittest.TestCase):
    def test_a_whole_game_through_a_bbs_that_converts(self):
        with DoorDir() as d:
            game_door(d)
            c = ConvertingBbs(d)
            try:
                view = CallerView(c, XTERM)
                balance = whole_game(c, view)
                self.assertEqual(c.wait_exit(), 0)
                self.assertEqual(top_ten(d)[0], ("Mary Smith", balance))
                # The door asked, and then spoke code page 437: no UTF-8 after the probe.
                probe = b"\r\xc3\xa9\x04\x1b[6n\r\x1b[K"
                self.assertTrue(c.door_bytes.startswith(probe), c.door_bytes[:30])
                self.assertIn(b"\xdb", c.door_bytes)
                self.assertNotIn("\u2588".encode(), c.door_bytes)
            finally:
                c.close()


if __name__ == "__main__":
    unittest.main()
