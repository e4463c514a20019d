"""A caller whose terminal takes a byte per character but draws no glyphs for the codes below 20h
(as PuTTY or rxvt-unicode set to CP437): it answers the door's probe at column 3, and the door
draws the card suits and its other low symbols as printable stand-ins of one cell each. The
caller's screen with every card of a round face up is a saved screen; nothing below 20h but the
controls a terminal acts on reaches the caller after the probe, ENQ least of all."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from caller import MENU, SocketCaller  # noqa: E402
from harness import DoorDir, with_faketime  # noqa: E402
from remote_visit import (BONUS_OFFER, INSTRUCTIONS, REPLACE, ROUND_PROMPT,  # noqa: E402
                          CallerView, Step, assert_saved_caller_screen, digit_at, game_door)
from terminal_game import DEALS_CLUBS  # noqa: E402
from terminals import ACTED_ON, NO_LOW_GLYPHS  # noqa: E402

PROBE = b"\r\xc3\xa9\x04\x1b[6n"
TO_THE_BONUS_CARD = [Step(None, INSTRUCTIONS), Step("n", MENU), Step("p", "Enter Bet:"),
                     Step("10\r", ROUND_PROMPT), Step("1", digit_at(1)), Step("2", digit_at(2)),
                     Step("3", BONUS_OFFER, digit_at(3)), Step("y", REPLACE)]


class StandIns(unittest.TestCase):
    def test_a_board_without_the_low_glyphs(self):
        with DoorDir() as d:
            game_door(d)
            _, env = with_faketime([], {}, DEALS_CLUBS)
            c = SocketCaller(d, env=env)
            try:
                view = CallerView(c, kind=NO_LOW_GLYPHS)
                for step in TO_THE_BONUS_CARD:
                    if step.keys:
                        c.send(step.keys)
                    view.wait(step)
                assert_saved_caller_screen(view, "remote-stand-ins-board")
                received = c.received
            finally:
                c.close()
        self.assertTrue(received.startswith(PROBE), received[:20])
        low = sorted({b for b in received[len(PROBE):] if b < 0x20} - ACTED_ON)
        self.assertEqual(low, [])


if __name__ == "__main__":
    unittest.main()
