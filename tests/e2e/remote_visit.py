"""A whole visit of a caller on the line, as a table of steps: what the caller sends and what
the caller's screen then shows. At every step the caller's screen (the received bytes in a
terminal emulator, see terminals.py) can be held against the sysop's local screen.

    with DoorDir() as d:
        game_door(d)
        c = LocalScreenSocket(d, kind="fd")          # any caller of caller.py
        view = CallerView(c)
        for step in WHOLE_GAME:
            step.take(c, view)                        # sends, waits for the screen
            same_screens(c, view, step)               # caller's rows against the local ones

The caller's terminal is of a kind (terminals.BBS or terminals.XTERM): a "\b" in a step's keys
is its Backspace key, and what it answers the door (the cursor's position) goes back on the
line as the caller's program would send it.

Rows compared: 1 to 24. The local screen's row 25 is the sysop's status row, which the caller
never gets; the caller's terminal has a row 25 of its own. A listing that runs past the
bottom scrolls the local window of 24 rows one line more than the caller's 25 rows: from then
on the caller's rows 2 to 25 show what the local rows 1 to 24 show (scrolled steps).
"""
import os
import re
import time

from caller import MENU, remote_door
from moonflip_steps import settings
from screens import diff, read_saved, saved_path
from terminals import BBS, ROWS, CallerTerminal, cell_differences, pane_cells, text_of

INSTRUCTIONS = "Would you like Instructions? (y/N):"
ANY_KEY = "Press [ANY KEY] to Continue:"
ROUND_PROMPT = "Card [1], [2], [3], [C]hange Bet, [R]eDraw:"
BONUS_OFFER = "Use your Bonus Card ? (and lose 50 Points) (y/N):"
REPLACE = "Replace with which digit? (1, 2, or 3):"
CHAMPION = " CONGRATULATIONS!  You are the new Moonflip CHAMPION! "
FAREWELL = "Returning to BBS . . ."


def game_door(d, graphics=2):
    """A door directory for whole games: a DORINFO1.DEF caller Mary Smith on COM1 (graphics 2:
    ANSI colour), games of three rounds, and a champion whom any game beats."""
    remote_door(d, graphics=graphics)
    d.write("MOONFLIP.CFG", settings(rounds=3))
    d.write("CHAMPION.DAT", "Old Timer\r\n-30000\r\n")


def digit_at(k):
    """The digit row (row 8) shows the caller's k-th digit, at column 34 + k."""
    return (8, re.compile(r"^.{%d}\d" % (33 + k)))


class Step:
    """keys sent (none for the first screen), then what the caller's screen must show: texts
    anywhere, (row, text or pattern) on a row, or a test of the rows. scrolled: the listing ran past the bottom
    (see above). commit: the door has just written the caller's results to the data files.
    last: the door ends after this screen, so there is no local screen to compare."""

    def __init__(self, keys, *shows, name="", scrolled=False, commit=False, last=False):
        self.keys, self.shows, self.name = keys, shows, name
        self.scrolled, self.commit, self.last = scrolled, commit, last

    def __repr__(self):
        return f"<step {self.name or self.keys!r}>"

    def shown(self, rows):
        return all(self._holds(want, rows) for want in self.shows)

    @staticmethod
    def _holds(want, rows):
        """Whether the rows show one of the step's wants: a test of the rows, a text anywhere,
        or (row, text or pattern)."""
        if callable(want):
            return bool(want(rows))
        if isinstance(want, str):
            return any(want.rstrip() in r for r in rows)
        row, what = want
        line = rows[row - 1]
        return bool(what.search(line)) if hasattr(what, "search") else what in line

    def send(self, c, kind=BBS):
        """Sends the keys, "\b" as the Backspace key of the kind of terminal."""
        if self.keys:
            c.send(self.keys.encode("latin-1").replace(b"\b", kind.backspace))

    def take(self, c, view, timeout=10.0):
        """Sends the keys and waits until the caller's screen shows what it must."""
        view.update()  # the terminal answers what came before the keys
        self.send(c, view.terminal.kind)
        view.wait(self, timeout)


def card(round_no, slot, k):
    """The step that takes the card of a slot as the round's k-th digit; the third brings the
    bonus offer."""
    shows = (BONUS_OFFER, digit_at(k)) if k == 3 else (digit_at(k),)
    return Step(str(slot), *shows, name=f"round {round_no}, slot {slot}")


# A whole game on a three-round board: the instructions (two pages), a bet, a round with the
# bonus card bought and a digit replaced, a changed bet, a round without the bonus, a round
# redrawn with R and the bonus replacing the last digit, the champion's screen, the scores
# and leaving.
WHOLE_GAME = [
    Step(None, INSTRUCTIONS, name="title"),
    Step("y", "Continue,Stop,Non-stop ?", name="instructions, first page"),
    Step("c", ANY_KEY, "THE TOP TEN.", name="instructions, the rest", scrolled=True),
    Step("x", MENU, (14, "Round: 1"), name="board"),
    Step("p", "Enter Bet:", name="bet"),
    Step("19\b0\r", ROUND_PROMPT, (15, "Bet: 10"), name="round 1"),
    card(1, 2, 1), card(1, 1, 2), card(1, 3, 3),
    Step("y", REPLACE, (9, "Bonus"), name="round 1, bonus card"),
    Step("1", ROUND_PROMPT, (14, "Round: 2"), name="round 2"),
    Step("c", "New Bet Amount?:", name="round 2, new bet"),
    Step("20\r", ROUND_PROMPT, (15, "Bet: 20"), name="round 2, bet 20"),
    card(2, 3, 1), card(2, 1, 2), card(2, 2, 3),
    Step("n", ROUND_PROMPT, (14, "Round: 3"), name="round 3"),
    card(3, 1, 1),
    Step("r", ROUND_PROMPT, (8, re.compile(r"^.{34} ")), name="round 3, redrawn"),
    card(3, 2, 2), card(3, 3, 3),
    Step("y", REPLACE, name="round 3, bonus card"),
    Step("3", CHAMPION, ANY_KEY, name="new champion"),
    Step("x", MENU, (12, "Mary Smith with a"), name="board after the game"),
    Step("s", ANY_KEY, "Mary Smith", name="scores", commit=True),
    Step("x", MENU, name="board after the scores"),
    Step("q", ANY_KEY, "Mary Smith", name="scores on leaving", commit=True),
    Step("x", FAREWELL, name="farewell", last=True),
]


class CallerView:
    """The caller's terminal, fed what the caller has received from the door so far."""

    def __init__(self, c, kind=BBS):
        self.c = c
        forced = True if getattr(c, "utf8", False) else None  # a line with ",utf8"
        self.terminal = CallerTerminal(utf8=forced, telnet=getattr(c, "telnet", False),
                                       kind=kind)
        self.fed = getattr(c, "start", 0)

    def update(self):
        data = self.c.received[self.fed:]
        self.fed += len(data)
        if data:
            self.terminal.feed(data)
            answers = self.terminal.answers()
            if answers and not self.c.line_gone and self.c.write_fd is not None:
                try:
                    self.c.send(answers)
                except OSError:  # the line has gone: the answer is lost, as on a real line
                    pass

    def cells(self):
        self.update()
        return self.terminal.cells()

    def rows(self):
        self.update()
        return self.terminal.rows()

    def wait(self, step, timeout=10.0):
        end = time.time() + timeout
        ended_at = None
        while True:
            got = self.c._pump(0.02)
            if step.shown(self.rows()):
                return
            if ended_at is None and self.c.proc.poll() is not None:
                ended_at = time.time()
            # Once the door has ended, what it sent last may still be on its way (through a
            # client program): the caller's screen is given until the line is quiet.
            if got and ended_at is not None:
                ended_at = time.time()
            if time.time() > end or (ended_at is not None and time.time() - ended_at > 1.0):
                raise AssertionError(f"{step}: the caller's screen never showed {step.shows}:\n"
                                     + "\n".join(self.rows()))


def same_screens(c, view, step, timeout=5.0):
    """Waits until the caller's screen shows the local screen's rows 1 to 24, cell for cell and
    colour for colour (see the module's note on scrolled steps); fails with the cells that
    still differ."""
    end = time.time() + timeout
    while True:
        c._pump(0.02)
        caller = view.cells()
        caller = caller[1:ROWS] if step.scrolled else caller[:ROWS - 1]
        local = pane_cells(c.pane)[:ROWS - 1]
        diffs = cell_differences(caller, local, range(ROWS - 1))
        if not diffs:
            return
        if time.time() > end:
            shift = " (the caller's rows 2-25)" if step.scrolled else ""
            raise AssertionError(
                f"{step}: the caller's screen{shift} and the local rows 1-24 differ in "
                f"{len(diffs)} cells:\n" + "\n".join(diffs[:20]) + "\n--- caller\n"
                + text_of(caller, range(ROWS - 1)) + "\n--- local\n"
                + text_of(local, range(ROWS - 1)))


def whole_game(c, view, timeout=10.0, title_timeout=None, taken=None):
    """Takes every step of WHOLE_GAME, each screen but the last held against the local one;
    the title's wait may be given longer (a program slow to start). taken(step), where given,
    runs as soon as each step's screen has shown. Returns the balance on the board after the
    game."""
    balance = None
    for step in WHOLE_GAME:
        longer = step.name == "title" and title_timeout is not None
        step.take(c, view, timeout=title_timeout if longer else timeout)
        if taken is not None:
            taken(step)
        if not step.last:
            same_screens(c, view, step)
        if step.name == "board after the game":
            balance = board_value(view.rows(), "Balance")
    return balance


def board_value(rows, caption):
    """A number of the board's standings, read from the screen's rows."""
    m = re.search(re.escape(caption) + r": (-?\d+)", "\n".join(rows))
    if not m:
        raise AssertionError(f"no {caption!r} on the board:\n" + "\n".join(rows))
    return int(m.group(1))


def assert_saved_caller_screen(view, name):
    """Fails unless the caller's 25 rows are the saved screen `name` (see screens.py); with
    MOONFLIP_UPDATE_SCREENS=1 writes it instead."""
    rows = view.rows()
    if os.environ.get("MOONFLIP_UPDATE_SCREENS") == "1":
        with open(saved_path(name), "w", encoding="utf-8") as f:
            f.write("".join(r + "\n" for r in rows))
        return
    saved = read_saved(name)
    if rows != saved:
        raise AssertionError(diff(name, saved, rows))
