"""A caller on a light terminal: rxvt-unicode with its own default colours, black on white,
telnetting to the door on its trial listener, typed on with xdotool on a virtual X display. A
whole game is played; at the title, the board (every card face up) and the scores the window
is taken as a picture (kept in MOONFLIP_PICTURES when set) and read by pixels: no cell may be
left on the terminal's white, and the cards keep their suits."""
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import DoorDir  # noqa: E402
from terminal_game import BONUS_CARD, CALLER_CARDS, GAME, game_listener, showing  # noqa: E402
from watched_line import WatchedLine  # noqa: E402
from x_pictures import Cells, URxvt, settled_picture, suits_missing, urxvt_missing  # noqa: E402
from x_terminals import XDisplay, missing_tools, window_geometry  # noqa: E402

MISSING = missing_tools() + (["urxvt"] if urxvt_missing() else [])
PICTURED = {"title": "title", "round 1, bonus card": "board", "scores": "scores"}


def pictures_dir():
    return os.environ.get("MOONFLIP_PICTURES") or tempfile.mkdtemp(prefix="moonflip-pics-")


@unittest.skipIf(MISSING, f"missing: {MISSING}")
class LightTerminal(unittest.TestCase):
    def test_no_cell_is_left_on_the_terminals_white(self):
        out = pictures_dir()
        pictures = {}
        with DoorDir() as d:
            door = game_listener(d)
            try:
                with XDisplay(d.path) as x, WatchedLine(door.port) as line:
                    term = URxvt(x, ["telnet", "127.0.0.1", str(line.port)])
                    # 80 by 25 cells of URxvt.CELL, from the window's top left corner.
                    self.assertEqual(window_geometry(x, term.window)[2:],
                                     (80 * URxvt.CELL[0], 25 * URxvt.CELL[1]))
                    for step in GAME:
                        step.play(line, lambda keys: x.type(term, keys, pause=0.1))
                        if step.question or step.name in PICTURED:
                            path = os.path.join(out, f"urxvt-{PICTURED.get(step.name, 'step')}.png")
                            rows = settled_picture(x, term.window, path)
                            # Nothing answered the question but the caller's key.
                            self.assertTrue(showing(line.rows(), step.shows), step.name)
                            if step.name in PICTURED:
                                pictures[PICTURED[step.name]] = (path, rows)
                    self.assertEqual(door.wait_exit(30), 0)
            finally:
                door.close()
        for name, (path, rows) in pictures.items():
            cells = Cells(rows, (0, 0), URxvt.CELL)
            with self.subTest(picture=name):
                self.assertEqual(cells.where(URxvt.WHITE), [], f"cells on white in {path}")
        board = Cells(pictures["board"][1], (0, 0), URxvt.CELL)
        self.assertEqual(suits_missing(board, CALLER_CARDS + (BONUS_CARD,)),
                         [], pictures["board"][0])


if __name__ == "__main__":
    unittest.main()
