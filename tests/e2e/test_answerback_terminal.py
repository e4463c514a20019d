"""A caller on PuTTY with its remote character set CP437 (a terminal that takes a byte per
character and draws no glyphs for the codes below 20h, and that answers ENQ, 05h, with its
answerback "PuTTY"), telnetting to the door on its trial listener, typed on with xdotool on a
virtual X display. A whole game is played with clubs dealt at every turn (a club is 05h in code
page 437): the door never sends ENQ, the terminal never answers, every question waits for the
caller's key, and the cards keep their suits, drawn as the door's printable stand-ins. The
board and the scores are kept as pictures in MOONFLIP_PICTURES when set."""
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import DoorDir  # noqa: E402
from terminal_game import BONUS_CARD, CALLER_CARDS, GAME, game_listener, showing  # noqa: E402
from watched_line import WatchedLine  # noqa: E402
from x_pictures import Cells, settled_picture, suits_missing  # noqa: E402
from x_terminals import XDisplay, missing_tools  # noqa: E402

MISSING = missing_tools()
PICTURED = {"round 1, bonus card": "board", "scores": "scores"}
# PuTTY's window: a border of one pixel around cells of its default font, 6 by 13 pixels.
ORIGIN, CELL = (1, 1), (6, 13)
ENQ = b"\x05"


def pictures_dir():
    return os.environ.get("MOONFLIP_PICTURES") or tempfile.mkdtemp(prefix="moonflip-pics-")


@unittest.skipIf(MISSING, f"missing: {MISSING}")
class AnswerbackTerminal(unittest.TestCase):
    def test_a_whole_game_on_putty_in_cp437(self):
        out = pictures_dir()
        pictures = {}
        with DoorDir() as d:
            door = game_listener(d)
            try:
                with XDisplay(d.path) as x, WatchedLine(door.port, utf8=False) as line:
                    term = x.putty(line.port, "CP437")
                    for step in GAME:
                        step.play(line, lambda keys: x.type(term, keys, pause=0.1))
                        if step.question:
                            name = PICTURED.get(step.name, "question")
                            path = os.path.join(out, f"putty-cp437-{name}.png")
                            rows = settled_picture(x, term.window, path)
                            # Still asked once the window is still: nothing answered it.
                            self.assertTrue(showing(line.rows(), step.shows), step.name)
                            if step.name in PICTURED:
                                pictures[name] = (path, rows)
                    self.assertEqual(door.wait_exit(30), 0)
                    sent, typed = line.to_caller, line.from_caller
            finally:
                door.close()
        self.assertIn(b"7c", sent)  # the seven of clubs, with the club's stand-in
        self.assertNotIn(ENQ, sent)
        self.assertNotIn(b"PuTTY", typed)
        self.assertNotIn(b"PuTTY", sent)  # no answer echoed into a prompt
        path, rows = pictures["board"]
        board = Cells(rows, ORIGIN, CELL)
        # The cells are where ORIGIN and CELL say: the title bar's blue fills row 1 from column
        # 1 to 79, and nothing of it reaches row 2.
        (blue,) = board.colours(70, 1)
        self.assertEqual(board.where(blue, rows=[1, 2]), [(c, 1) for c in range(1, 80)], path)
        self.assertEqual(suits_missing(board, CALLER_CARDS + (BONUS_CARD,)), [], path)


if __name__ == "__main__":
    unittest.main()
