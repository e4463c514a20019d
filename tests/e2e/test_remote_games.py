"""Whole games played by a caller on the line, over each way a BBS hands the caller over and
with each kind of caller's terminal (a BBS terminal, an xterm-family one; nobody tells the door
which): the caller's screen (the received bytes in a terminal emulator) shows the sysop's local screen,
cell for cell and colour for colour, rows 1 to 24, at every step of the game; the results
reach the data files; the line and the terminals are left as they were found. And the bytes
of a recorded visit follow the console's rules, for a caller with ANSI and one without."""
import os
import re
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from caller import (LocalScreenPipes, LocalScreenSerial, LocalScreenSocket,  # noqa: E402
                    LocalScreenTelnet, PtyCaller)
from harness import SCREENS, DoorDir  # noqa: E402
from moonflip_steps import day_stamp, lines, players, top_ten  # noqa: E402
from remote_visit import (WHOLE_GAME, CallerView, assert_saved_caller_screen,  # noqa: E402
                          board_value, game_door, same_screens)
from terminals import BBS, XTERM  # noqa: E402

# Each way the caller is handed over: the caller's side of the line as the test holds it, for
# a kind of terminal.
BINDINGS = [
    ("pipes (stdio)", lambda d, kind: LocalScreenPipes(d)),
    ("the door's own pseudo-terminal (stdio)", lambda d, kind: PtyCaller(d)),
    ("an inherited socket (fd:5)", lambda d, kind: LocalScreenSocket(d, kind="fd")),
    ("a connection the door makes (tcp:)", lambda d, kind: LocalScreenSocket(d, kind="tcp")),
    ("telnet on the trial listener (listen:)",
     lambda d, kind: LocalScreenTelnet(d, options="", term=kind.term)),
    ("tio on a socat pseudo-terminal pair (tty:)", lambda d, kind: LocalScreenSerial(d)),
]
# The sysop's choice of UTF-8 for the line, with a terminal that takes it.
FORCED_UTF8 = [
    ("a connection the door makes (tcp:, utf8)",
     lambda d, kind: LocalScreenSocket(d, kind="tcp", options=",utf8")),
    ("telnet on the trial listener (listen:, utf8)",
     lambda d, kind: LocalScreenTelnet(d, options=",utf8", term=kind.term)),
]

# The console's colour sequences: foregrounds 0 to 15, backgrounds 0 to 7.
FOREGROUNDS = [b"\x1b[%d;3%dm" % (c >> 3, [0, 4, 2, 6, 1, 5, 3, 7][c & 7]) for c in range(16)]
BACKGROUNDS = [b"\x1b[4%dm" % [0, 4, 2, 6, 1, 5, 3, 7][c] for c in range(8)]
CURSOR_TO = re.compile(rb"\x1b\[([1-9]\d*);([1-9]\d*)f")
SEQUENCE = re.compile(rb"\x1b\[[0-9;]*[@-~]")
FG = dict(enumerate(FOREGROUNDS))


def play(test, c, view, d, saved="remote"):
    """The whole game, step by step, with the checks that hold for every binding; the title and
    the first board are the saved screens saved-title and saved-board. Returns the balance and
    the champion's total read from the board after the game."""
    balance = total = None
    for step in WHOLE_GAME:
        step.take(c, view)
        rows = view.rows()
        if hasattr(c, "pane") and not step.last:
            same_screens(c, view, step)
        if step.name in ("title", "board"):
            assert_saved_caller_screen(view, f"{saved}-{step.name}")
        if step.name == "board after the game":
            balance = board_value(rows, "Balance")
            total = int(re.search(r"Mary Smith with a (-?\d+) Cumulative", rows[11]).group(1))
            test.assertEqual(board_value(rows, "Games played today"), 1)
        if step.name == "scores":
            entry = next(r for r in rows if "Mary Smith" in r)
            test.assertIn(f"{balance:,}", entry)
            test.assertEqual(top_ten(d)[0], ("Mary Smith", balance))
    return balance, total


def shipped(name):
    with open(os.path.join(SCREENS, name), "rb") as f:
        return f.read()


def listing(colour, clear):
    """The bytes of the instructions as the caller receives them: the clear and colour 11, the
    first 23 lines of the file, the page prompt and the 26 backspaces over it, the rest of the
    file, colour 7, a line end, and the key prompt. colour(n) gives colour n's sequence."""
    text = shipped("INSTRUCT.DOC").split(b"\x1a")[0]
    cut = [m.end() for m in re.finditer(b"\n", text)][22]
    return (clear + colour(11) + text[:cut] + b"Continue,Stop,Non-stop ? " + b"\x08" * 26
            + text[cut:] + colour(7) + b"\r\n\r\n" + colour(15) + b"Press [" + colour(9)
            + b"ANY KEY" + colour(15) + b"] to Continue:")


def menu(colour):
    """The bytes of the menu's prompt line: the blanked prompt row, the line in colour 11 and
    its four letters in colour 15 dropped into the brackets."""
    return (b"\x1b[20;1f" + b" " * 68 + b"\r\n\x1b[20;1f" + colour(11)
            + b"[ ]lay Game, [ ]cores, [ ]nstructions, or [\r\n" + colour(15)
            + b"\x1b[20;2fP\x1b[20;15fS\x1b[20;25fI\x1b[20;44fQ" + colour(11) + b"]uit: ")


class RemoteGames(unittest.TestCase):
    def whole_games(self, kind, bindings):
        for name, make in bindings:
            with self.subTest(binding=name, terminal=kind.name), DoorDir() as d:
                game_door(d)
                c = make(d, kind)
                try:
                    balance, total = play(self, c, CallerView(c, kind), d)
                    self.assertEqual(c.wait_exit(), 0)
                    self.assertEqual(top_ten(d)[0], ("Mary Smith", balance))
                    self.assertEqual(players(d)[0], ("Mary Smith", day_stamp(time.localtime()), 1))
                    self.assertEqual(lines(d.read("CHAMPION.DAT")),
                                     [b"Mary Smith", str(total).encode()])
                    if hasattr(c, "pane"):
                        self.assertTrue(c.pane_restored(), c.pane_modes())
                    if isinstance(c, PtyCaller):
                        # The caller's terminal only: no local screen was drawn on it.
                        self.assertNotIn(b"\x1b[?1049h", c.received)
                        self.assertNotIn("Current System Information", c.text())
                        self.assertEqual(c.modes()[:4], c.cooked[:4])  # put back as found
                    if isinstance(c, LocalScreenSerial):
                        self.assertEqual(c.device_modes(), c.found)
                finally:
                    c.close()

    def test_whole_games_on_a_bbs_terminal(self):
        self.whole_games(BBS, BINDINGS)

    def test_whole_games_on_an_xterm_family_terminal(self):
        self.whole_games(XTERM, BINDINGS + FORCED_UTF8)

    def recorded_visit(self, graphics):
        """A whole game over an inherited socket, screens compared; the bytes received."""
        with DoorDir() as d:
            game_door(d, graphics=graphics)
            c = LocalScreenSocket(d, kind="fd")
            try:
                play(self, c, CallerView(c), d, saved="remote" if graphics > 1 else "remote-plain")
                self.assertEqual(c.wait_exit(), 0)
                return c.received
            finally:
                c.close()

    def test_an_ansi_callers_visit_follows_the_console_rules(self):
        got = self.recorded_visit(graphics=2)
        # First the probe of the caller's terminal (this one does not answer) and its erasure,
        # then the colour reset; the probe comes nowhere else.
        probe = b"\r\xc3\xa9\x04\x1b[6n\r\x1b[K"
        self.assertTrue(got.startswith(probe + FOREGROUNDS[7] + BACKGROUNDS[0]), got[:40])
        got = got[len(probe):]
        self.assertNotIn(b"\x1b[6n", got)
        # Every sequence is a colour of the console's tables, a cursor placement, or one that
        # the ANSI screen files shown hold.
        shown = b"".join(shipped(f) for f in ("MOONFLIP.ANS", "MFBOARD.ANS", "MFHIGH.ANS"))
        allowed = set(FOREGROUNDS) | set(BACKGROUNDS) | set(SEQUENCE.findall(shown))
        # Each FF comes with the ANSI home and clear, which xterm-family terminals need.
        self.assertGreater(got.count(b"\f"), 0)
        self.assertEqual(got.count(b"\f"), got.count(b"\f\x1b[H\x1b[2J"))
        allowed |= {b"\x1b[H", b"\x1b[2J"}
        sequences = SEQUENCE.findall(got)
        self.assertEqual(len(sequences), got.count(b"\x1b"))
        self.assertEqual([s for s in sequences if s not in allowed and not CURSOR_TO.fullmatch(s)],
                         [])
        self.assertNotIn(b"<More>", got)
        self.assertIn(listing(FG.get, b"\f\x1b[H\x1b[2J"), got)
        self.assertEqual(got.count(menu(FG.get)), 3)

    def test_a_caller_without_ansi_gets_no_colours_but_still_the_cursor_moves(self):
        got = self.recorded_visit(graphics=1)
        self.assertNotIn(b"\x1b[6n", got)  # a caller without ANSI is not asked
        sequences = SEQUENCE.findall(got)
        self.assertEqual(len(sequences), got.count(b"\x1b"))
        self.assertTrue(sequences)
        for s in sequences:
            m = CURSOR_TO.fullmatch(s)
            self.assertTrue(m and int(m.group(1)) <= 25 and int(m.group(2)) <= 80, s)
        # Besides text: card suits, the page prompt's backspaces, line ends and the clear.
        self.assertLessEqual({b for b in got if b < 0x20}, {3, 4, 5, 6, 8, 10, 12, 13, 27})
        self.assertNotIn(b"<More>", got)
        self.assertIn(listing(lambda n: b"", b"\f"), got)
        self.assertEqual(got.count(menu(lambda n: b"")), 3)


if __name__ == "__main__":
    unittest.main()
