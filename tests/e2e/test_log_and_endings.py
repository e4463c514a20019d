"""The door's log, the inactivity limit and a dropped caller's game, with a caller on a socket as
a BBS hands one over: a visit logs its start, its game and its end; a caller who types nothing
for INACTIVITY's minutes is told so and returned to the BBS; with COUNTDROPS a caller who hangs
up in the middle of a round has the game counted and the bet lost in the files, and without it
nothing is stored."""
import glob
import os
import re
import socket
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from caller import (ANY_KEY, CONTROL, INSTRUCTIONS, MENU_IN_STREAM, SocketCaller,  # noqa: E402
                    dorinfo, visit)
from harness import DoorDir  # noqa: E402
from moonflip_steps import lines, players, top_ten  # noqa: E402

# No champion's bonus, one round a game, and a champion no single round can beat, so that a
# game's result shows in the balance alone.
SETTINGS = "0\r\n3\r\n1\r\n50\r\n1000\r\n"
CHAMPION = "Old Timer\r\n9999\r\n"
LINE = re.compile(r"^(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d) node (\d+) ([a-z-]+): (.*)$")


def door_dir(d, *extra):
    d.write("MOONFLIP.CTL", CONTROL + "".join(line + "\r\n" for line in extra))
    d.write("MOONFLIP.CFG", SETTINGS)
    d.write("CHAMPION.DAT", CHAMPION)
    d.write("DORINFO1.DEF", dorinfo(graphics=2))


def log_lines(d, name):
    """The log's lines, each parsed: (time, node, event, details); fails on a line not whole."""
    with open(d.file(name), "rb") as f:
        data = f.read().decode("latin-1")
    assert data.endswith("\n"), data[-80:]
    parsed = []
    for line in data[:-1].split("\n"):
        m = LINE.match(line)
        assert m, f"not a whole log line: {line!r}"
        parsed.append((time.mktime(time.strptime(m.group(1), "%Y-%m-%d %H:%M:%S")),
                       int(m.group(2)), m.group(3), m.group(4)))
    return parsed


def wait_bytes(c, data, since, timeout=10.0):
    """Waits until the caller has received these bytes after byte since."""
    end = time.time() + timeout
    while data not in c.received[since:]:
        if time.time() > end:
            raise AssertionError(f"{data!r} never reached the caller:\n{c.text()}")
        c._pump(0.05)


def to_menu(c):
    c.wait_for(INSTRUCTIONS)
    c.send("n")
    c.wait_for(MENU_IN_STREAM)


def start_game(c, bet):
    """From the menu: P and the bet; returns at the round's prompt."""
    since = len(c.received)
    c.send("p")
    c.wait_for("Enter Bet:", since=since)
    since = len(c.received)
    c.send(f"{bet}\r")
    c.wait_for("]hange Bet, [", since=since)


def faketime_running(speed):
    """The environment that runs the door on a clock that goes speed times as fast, the machine's
    monotonic clock and its waits included, so that the door's minutes pass in seconds."""
    library = glob.glob("/usr/lib/*/faketime/libfaketime.so.1")
    if not library:
        raise unittest.SkipTest("libfaketime is not installed")
    return {"LD_PRELOAD": library[0], "FAKETIME": f"@2027-01-05 10:00:00 x{speed}"}


class LogAndEndings(unittest.TestCase):
    def test_a_visit_logs_its_start_its_game_and_its_end(self):
        with DoorDir() as d:
            os.mkdir(d.file("logs"))
            door_dir(d, "LOGFILE logs/moonflip.log")
            c = SocketCaller(d, kind="tcp")
            try:
                to_menu(c)
                start_game(c, bet=10)
                since = len(c.received)
                c.send("123")
                c.wait_for("Use your Bonus Card", since=since)
                c.send("n")
                c.wait_for(MENU_IN_STREAM, since=since)
                since = len(c.received)
                c.send("q")
                c.wait_for(ANY_KEY, since=since)
                c.send("x")
                self.assertEqual(c.wait_exit(), 0)
                port = c.sock.getsockname()[1]  # the listener the door connected to
            finally:
                c.close()
            entries = log_lines(d, "logs/moonflip.log")
            self.assertEqual([e[2] for e in entries], ["start", "game", "end"])
            self.assertEqual({e[1] for e in entries}, {1})
            self.assertEqual(entries[0][3], f"MARY SMITH, RBBS 16+, line tcp:127.0.0.1:{port} on "
                                            "COM1 (fossil), ANSI, 45 minutes")
            balance = dict(top_ten(d))["Mary Smith"]
            self.assertIn(balance, (1020, 990))  # the round won or lost
            self.assertRegex(entries[1][3], rf"^Mary Smith, 1 rounds, bet 10, balance {balance}, "
                                            r"total -?\d+$")
            self.assertEqual(entries[2][3], "quit")

    def test_the_log_keeps_no_terminal_command_and_is_never_a_link(self):
        # A caller whose name would clear the screen of a sysop who shows the log on a terminal,
        # in UTF-8 and raw; the log in a linked directory, as a sysop may set one up.
        with DoorDir() as d:
            os.mkdir(d.file("disk"))
            os.symlink("disk", d.file("logs"))
            door_dir(d, "LOGFILE logs/moonflip.log")
            d.write("DORINFO1.DEF", dorinfo(graphics=2, first="MARY\xc2\x9b2J", last="\x9b2J"))
            c = SocketCaller(d)
            try:
                self.assertEqual(visit(c), 0)
            finally:
                c.close()
            entries = log_lines(d, "disk/moonflip.log")
            self.assertEqual([e[2] for e in entries], ["start", "end"])
            self.assertTrue(entries[0][3].startswith("MARY.2J .2J, "), entries[0][3])
        # A link as the log's own name, to a file not there yet: the door does not make it, its
        # visit goes on, and the sysop is told once at the end.
        with DoorDir() as d, tempfile.TemporaryDirectory() as elsewhere:
            os.symlink(os.path.join(elsewhere, "made.log"), d.file("MOONFLIP.LOG"))
            door_dir(d, "LOGFILE MOONFLIP.LOG")
            c = SocketCaller(d)
            try:
                self.assertEqual(visit(c), 0)
                errors = c.errors()
            finally:
                c.close()
            self.assertEqual(errors, "Log file MOONFLIP.LOG: is a symbolic link; its lines were "
                                     "not written\n")
            self.assertEqual(os.listdir(elsewhere), [])

    def test_an_idle_caller_is_returned_to_the_bbs(self):
        with DoorDir() as d:
            door_dir(d, "LOGFILE MOONFLIP.LOG", "INACTIVITY 1")
            c = SocketCaller(d, env=faketime_running(20))
            try:
                to_menu(c)
                since = len(c.received)
                c.send("x")  # a key the menu does not take: the board comes again
                c.wait_for(MENU_IN_STREAM, since=since)
                c.wait_for("(*** Inactivity time-out ***)", timeout=30, since=since)
                self.assertEqual(c.wait_exit(), 0)
                self.assertTrue(c.text().rstrip().endswith("(*** Inactivity time-out ***)"))
            finally:
                c.close()
            entries = log_lines(d, "MOONFLIP.LOG")
            self.assertEqual([(e[2], e[3]) for e in entries][1:], [("end", "inactivity")])
            self.assertGreaterEqual(entries[1][0] - entries[0][0], 60)  # a minute of the clock
            self.assertFalse(b"Mary" in d.read("MOONFLIP.USR"))  # no game: nothing stored

    def test_the_time_limit_ends_an_unwatched_visit_as_its_last_minute_goes(self):
        # A node with no terminal and no monitor sleeps between its caller's minutes; it must
        # still wake as the last one goes, not at some later moment. The caller's key half-way
        # through starts the menu's wait again at another moment of the second.
        with DoorDir() as d:
            d.write("MOONFLIP.CTL", CONTROL.replace("STATUS OFF", "STATUS ON") +
                    "LOGFILE MOONFLIP.LOG\r\n")
            d.write("MOONFLIP.CFG", SETTINGS)
            d.write("DORINFO1.DEF", dorinfo(graphics=2, minutes=1))
            c = SocketCaller(d, env=faketime_running(10))
            try:
                to_menu(c)
                time.sleep(2.5)  # some 25 s of the door's clock
                since = len(c.received)
                c.send("x")  # a key the menu does not take: the board comes again
                c.wait_for(MENU_IN_STREAM, since=since)
                c.wait_for("(*** Time limit exceeded ***)", timeout=30, since=since)
                self.assertEqual(c.wait_exit(), 0)
            finally:
                c.close()
            entries = log_lines(d, "MOONFLIP.LOG")
            self.assertEqual([(e[2], e[3]) for e in entries][1:], [("end", "time limit")])
            # The caller's time starts in the start's whole second (the log's start may fall in
            # the next one) and ends as the clock's second turns a minute on.
            self.assertIn(entries[1][0] - entries[0][0], (59, 60))

    def test_a_caller_who_hangs_up_mid_round_keeps_the_loss_with_countdrops(self):
        for count_drops in (True, False):
            with self.subTest(count_drops=count_drops), DoorDir() as d:
                door_dir(d, "LOGFILE MOONFLIP.LOG", *(["COUNTDROPS"] if count_drops else []))
                c = SocketCaller(d)
                try:
                    to_menu(c)
                    start_game(c, bet=25)
                    since = len(c.received)
                    c.send("2")
                    wait_bytes(c, b"\x1b[8;35f", since)  # the first digit is shown
                    c.sock.shutdown(socket.SHUT_RDWR)  # the caller hangs up
                    c.read_fd = None
                    self.assertEqual(c.wait_exit(), 0)
                finally:
                    c.close()
                records = [p for p in players(d) if p[0] == "Mary Smith"]
                events = [(e[2], e[3]) for e in log_lines(d, "MOONFLIP.LOG")][1:]
                if count_drops:
                    self.assertEqual(len(records), 1)
                    self.assertEqual(records[0][2], 1)  # one game today
                    self.assertEqual(dict(top_ten(d))["Mary Smith"], 975)
                    self.assertEqual(events, [
                        ("counted", "Mary Smith, left in round 1, lost, balance 975, "
                                    "1 games today"),
                        ("end", "carrier lost")])
                else:
                    self.assertEqual(records, [])
                    self.assertNotIn("Mary Smith", dict(top_ten(d)))
                    self.assertEqual(events, [("end", "carrier lost")])
                self.assertEqual(lines(d.read("CHAMPION.DAT")), [b"Old Timer", b"9999"])


if __name__ == "__main__":
    unittest.main()
