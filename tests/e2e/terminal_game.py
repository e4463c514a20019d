"""A whole game played on a real terminal program, a step at a time: the keys a caller types,
then what the screen must show once the door has answered (waited for in what the door sent, as
watched_line.WatchedLine shows it). The door runs on its trial listener under a stopped clock
(faketime) whose time of day deals the caller the seven of clubs at every turn and a club for
the bonus card: clubs are code page 437's 05h, ENQ, which a terminal answers when it is sent one.

    door = game_listener(d)
    for step in GAME:
        step.play(line, type_keys)                 # type_keys(["1", "<Return>"]) on the terminal
        if step.name == "board": ...               # a picture of the board with every card
"""
import time

from caller import ListenDoor
from harness import with_faketime
from remote_visit import (BONUS_OFFER, CHAMPION, FAREWELL, INSTRUCTIONS, ROUND_PROMPT, digit_at,
                          game_door)

# 10:01:01.00: the seed of every card the caller turns and of the bonus card gives a club.
DEALS_CLUBS = "2027-01-05 10:01:01"
MENU_END = "or [Q]uit:"
ANY_KEY = "Press [ANY KEY] to Continue:"
REPLACE = "Replace with which digit? (1, 2, or 3):"

# Where the cards lie: the left column of each card's five columns, on rows 6 to 8. A card's suit
# stands at (left + 1, 6), (left + 2, 7) and (left + 3, 8).
COMPUTER_CARDS = (10, 16, 22)
CALLER_CARDS = (44, 50, 56)
BONUS_CARD = 67


def suit_cells(left):
    return [(left + 1, 6), (left + 2, 7), (left + 3, 8)]


def game_listener(d, binding="listen:127.0.0.1:0"):
    """A door directory for whole games and its door on the listener of binding, dealing
    clubs."""
    game_door(d)
    _, env = with_faketime([], {}, DEALS_CLUBS)
    return ListenDoor(d, binding=binding, env=env)


class Step:
    """keys typed (an X key name in angle brackets for a named key), then what the screen shows
    (see showing). question: the door now waits for the caller's answer."""

    def __init__(self, keys, shows, name="", question=False):
        self.keys, self.shows, self.name, self.question = keys, shows, name, question

    def play(self, line, type_keys, timeout=60.0):
        since = 0
        if self.keys:
            since = line.mark()
            type_keys(self.keys)
        return wait_screen(line, self.shows, since, timeout)


def showing(rows, shows):
    """Whether the rows show a text anywhere, or (row, pattern) on a row counted from 1."""
    if isinstance(shows, str):
        return any(shows in r for r in rows)
    row, pattern = shows
    return pattern.search(rows[row - 1]) is not None


def wait_screen(line, shows, since=0, timeout=60.0):
    """Waits until the door has sent something after byte since and the screen, as the door's
    bytes draw it, shows what `shows` says (see showing); returns the rows. Once the line has
    ended, the terminal is given two seconds more to draw what came last."""
    end = time.time() + timeout
    while time.time() < end:
        if line.mark() > since:
            rows = line.rows()
            if showing(rows, shows):
                return rows
        if line.ended:
            end = min(end, time.time() + 2.0)
        time.sleep(0.05)
    raise AssertionError(f"the screen never showed {shows!r}; it shows:\n" + "\n".join(line.rows()))


def round_steps(n, bonus, then):
    """Round n: the three cards turned, the bonus question answered with bonus (y or n), and
    then what follows the round."""
    steps = [Step(["1"], digit_at(1)), Step(["2"], digit_at(2)),
             Step(["3"], BONUS_OFFER, name=f"round {n}", question=True)]
    if bonus == "y":
        return steps + [Step(["y"], REPLACE, name=f"round {n}, bonus card", question=True),
                        Step(["1"], then)]
    return steps + [Step(["n"], then)]


GAME = ([Step(None, INSTRUCTIONS, name="title", question=True),
         Step(["n"], MENU_END, name="menu", question=True),
         Step(["p"], "Enter Bet:"),
         Step(["1", "9", "<BackSpace>", "0", "<Return>"], ROUND_PROMPT, name="bet")]
        + round_steps(1, "y", ROUND_PROMPT) + round_steps(2, "n", ROUND_PROMPT)
        + round_steps(3, "n", CHAMPION.strip())
        + [Step(["x"], MENU_END),
           Step(["s"], ANY_KEY, name="scores", question=True),
           Step(["x"], MENU_END),
           Step(["q"], ANY_KEY),
           Step(["x"], FAREWELL, name="farewell")])
