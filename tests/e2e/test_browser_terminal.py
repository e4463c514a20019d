"""A browser caller: xterm.js (Debian's node-xterm) on a page in Debian's chromium, headless,
whose WebSocket a few lines of Node (browser_bridge.js, with Debian's node-ws) join to the door's
own listener, which speaks no telnet here; keys are typed as the browser's key events. A whole
game is played; at the board (every card of the caller's face up) and the scores the page is
taken as a picture (kept in MOONFLIP_PICTURES when set) and read by pixels: the terminal's 80 by
25 cells show one black, the door's, and none of xterm.js's own background; the cards keep
their suits."""
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import DoorDir  # noqa: E402
from headless_browser import BrowserCaller, missing  # noqa: E402
from terminal_game import (BONUS_CARD, CALLER_CARDS, GAME, game_listener, showing,  # noqa: E402
                           suit_cells)
from x_pictures import Cells, suits_missing  # noqa: E402
from x_terminals import pixels  # noqa: E402

MISSING = missing()
PICTURED = {"round 1, bonus card": "board", "scores": "scores"}
# xterm.js's default background, and its black (ANSI colour 0), which the door draws on.
DEFAULT_BACKGROUND = (0x00, 0x00, 0x00)
BLACK = (0x2E, 0x34, 0x36)
CLUB = "\u2663"


def pictures_dir():
    return os.environ.get("MOONFLIP_PICTURES") or tempfile.mkdtemp(prefix="moonflip-pics-")


@unittest.skipIf(MISSING, f"missing: {MISSING}")
class BrowserTerminal(unittest.TestCase):
    def test_one_black_and_the_suits_in_xterm_js(self):
        out = pictures_dir()
        pictures = {}
        with DoorDir() as d:
            door = game_listener(d, binding="listen:127.0.0.1:0,notelnet")
            try:
                with BrowserCaller(door.port, d.path) as b:
                    for step in GAME:
                        step.play(b, b.type)
                        if step.name in PICTURED:
                            name = PICTURED[step.name]
                            path = os.path.join(out, f"xterm-js-{name}.png")
                            b.picture(path)
                            self.assertTrue(showing(b.rows(), step.shows), step.name)
                            pictures[name] = (path, b.rows(), b.screen_box(), b.cursor())
                    self.assertEqual(door.wait_exit(30), 0)
            finally:
                door.close()
        for name, (path, rows, (origin, size), cursor) in pictures.items():
            with self.subTest(picture=name):
                width, height = 80 * size[0], 25 * size[1]
                cells = Cells(pixels(path, (origin[0], origin[1], width, height)), (0, 0), size)
                self.assertEqual(len(cells.rows), height, f"the screen is cut off: {path}")
                self.assertEqual([c for c in cells.where(DEFAULT_BACKGROUND) if c != cursor], [],
                                 f"cells on xterm.js's background in {path}")
                self.assertIn(BLACK, cells.colours(80, 25), path)
        path, rows, (origin, size), _ = pictures["board"]
        for column, row in [cell for left in CALLER_CARDS + (BONUS_CARD,)
                            for cell in suit_cells(left)]:
            self.assertEqual(rows[row - 1][column - 1], CLUB, (column, row))
        board = Cells(pixels(path, (origin[0], origin[1], 80 * size[0], 25 * size[1])), (0, 0),
                      size)
        self.assertEqual(suits_missing(board, CALLER_CARDS + (BONUS_CARD,)), [], path)


if __name__ == "__main__":
    unittest.main()
