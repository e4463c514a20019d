"""A caller on the line who goes at a random moment of a game, a door ended by SIGTERM or
SIGHUP, and a caller who pastes kilobytes of bytes that terminals, telnet and UTF-8 act on:
the door ends as it should with exit code 0, keeps only what the caller committed, never takes
the caller's bytes for the sysop's keys and never writes them to the sysop's terminal.

A failure names the seed of its random moment; MOONFLIP_SEED=N plays the same moments again."""
import os
import random
import re
import signal
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from caller import (CONTROL, LocalScreenPipes, LocalScreenSerial,  # noqa: E402
                    LocalScreenSocket, LocalScreenTelnet, PtyCaller)
from harness import FROZEN, DoorDir  # noqa: E402
from remote_visit import (ROUND_PROMPT, WHOLE_GAME, CallerView, Step, game_door,  # noqa: E402
                          same_screens)
from terminals import sysop_screen, sysop_showed  # noqa: E402

DATA_FILES = ("MOONFLIP.DAT", "MOONFLIP.USR", "CHAMPION.DAT")
CARRIER_DROPPED = "Carrier Dropped, returning to BBS."
SEED = int(os.environ.get("MOONFLIP_SEED", time.time_ns() % 1000000))

# How the caller goes: each caller's hang_up (caller.py) closes the caller's side, kills the
# client program, or hangs the pseudo-terminal up.
DROPS = [
    ("pipes: the caller's side closes", LocalScreenPipes),
    ("an inherited socket (fd:5): closed", lambda d: LocalScreenSocket(d, kind="fd")),
    ("a connection the door made (tcp:): closed", lambda d: LocalScreenSocket(d, kind="tcp")),
    ("the telnet client on the trial listener: killed", LocalScreenTelnet),
    ("a serial line (tty:): the pseudo-terminal pair hangs up", LocalScreenSerial),
    ("the door's own pseudo-terminal: hung up", PtyCaller),
]

SIGNALS = [
    (signal.SIGTERM, "a serial line (tty:)", LocalScreenSerial),
    (signal.SIGHUP, "an inherited socket (fd:5)", lambda d: LocalScreenSocket(d, kind="fd")),
    (signal.SIGHUP, "pipes", LocalScreenPipes),
    (signal.SIGTERM, "the door's own pseudo-terminal", PtyCaller),
]

# What the door may write to the sysop's terminal: the renderer's cursor placements, colours,
# clears, the cursor shown or hidden and the alternate screen; text is UTF-8.
RENDERER = re.compile(rb"\x1b\[(?:\d+;\d+H|0(?:;5)?;\d+;\d+m|0m|2J|\?25[hl]|\?1049[hl])")


def data_files(d):
    return {name: d.read(name) if os.path.exists(d.file(name)) else None for name in DATA_FILES}


def recorded(c, quiet=0.3, timeout=10.0):
    """What the door wrote to the sysop's terminal, once the recording has caught up with the
    pane: when it has not grown for `quiet` seconds."""
    end = time.time() + timeout
    out = c.sysop_output()
    while time.time() < end:
        time.sleep(quiet)
        now = c.sysop_output()
        if now == out:
            break
        out = now
    return out


def ended(c, timeout=10.0):
    """Waits for the door's end: its exit code and when it ended."""
    if hasattr(c, "pane"):
        code = c.proc.wait(timeout)
        return code, c.proc.ended_at()
    end = time.time() + timeout
    while c.proc.poll() is None:
        if time.time() > end:
            raise AssertionError("the door did not end")
        time.sleep(0.005)
    return c.proc.returncode, time.time()


def wrapped(rows):
    """The screen's text as one line, for a text that the screen's edge may have cut."""
    return "".join(r.ljust(80) for r in rows)


def paste():
    """A few kilobytes as a caller might paste them, without a line end: escape sequences
    that terminals act on (a clear, a title, a cursor report request, a reset, the sysop's
    ALT keys as terminals send them), the PC's extended keys of the ALT keys and arrows, NULs,
    telnet commands and subnegotiations, invalid UTF-8, control characters and text. No TAB:
    the caller's terminal moves to its next tab stop where the local screen shows the glyph."""
    piece = (b"paste \x1b[2J\x1b[H\x1b[31;1m\x1b]0;title\x07\x1b[?1049l\x1b[6n\x1bc\x1bP1$r\x1b\\"
             b"\x1b[A\x1b[B\x1b[C\x1b[D\x1b[5~\x1bOP\x1bc\x1bd\x1bh\x1bi\x1bC\x1bD\x1bH\x1bI"
             b"\x00\x2e\x00\x20\x00\x23\x00\x17\x00\x48\x00\x50\x00\x00\x00\x00"
             b"\xff\xfd\x18\xff\xfb\x1f\xff\xfa\x18\x00ansi\xff\xf0\xff\xf4\xff\xff\xff\xf6"
             b"\xc3\x28\xa0\xa1\xe2\x28\xa1\xf0\x28\x8c\xbc\xc0\xaf\xed\xa0\x80\xfe\xff\x80"
             b"\x01\x0e\x03\x0b\x13\x11\x1a\x7f\x08\x0a\x0c ")
    return piece * (4096 // len(piece)) + b"END-OF-PASTE"


class RemoteFaults(unittest.TestCase):
    def test_carrier_lost_at_a_random_moment_ends_the_door_and_keeps_the_commits(self):
        rng = random.Random(SEED)
        for name, make in DROPS:
            moment = rng.randrange(len(WHOLE_GAME) - 1)  # the farewell ends the door itself
            at = WHOLE_GAME[moment]
            with self.subTest(caller=name, moment=at, seed=SEED), DoorDir() as d:
                game_door(d)
                c = make(d)
                try:
                    view = CallerView(c)
                    committed = None
                    for step in WHOLE_GAME[:moment + 1]:
                        if step is at and not step.commit and step.keys:
                            step.send(c)  # the line goes while the door works on the keys
                            time.sleep(rng.uniform(0, 0.03))
                            break
                        step.take(c, view)
                        if committed is None or step.commit:
                            committed = data_files(d)  # start-up's files, then each commit
                    shown = len(c.sysop_output()) if hasattr(c, "pane") else 0
                    gone = time.time()
                    c.hang_up()
                    code, when = ended(c)
                    self.assertEqual(code, 0)
                    # The door looks at the carrier at least once a second; the rest of the bound
                    # is room for a loaded machine running the tests side by side.
                    self.assertLess(when - gone, 2.5)
                    self.assertEqual(data_files(d), committed)
                    if hasattr(c, "pane"):
                        self.assertTrue(sysop_showed(recorded(c), CARRIER_DROPPED, shown))
                        self.assertTrue(c.pane_restored(), c.pane_modes())
                finally:
                    c.close()

    def test_sigterm_and_sighup_end_the_door_with_0_and_put_the_terminals_back(self):
        for sig, name, make in SIGNALS:
            with self.subTest(signal=sig.name, caller=name), DoorDir() as d:
                game_door(d)
                c = make(d)
                try:
                    view = CallerView(c)
                    for step in WHOLE_GAME[:6]:  # to the first round's prompt
                        step.take(c, view)
                    before = data_files(d)
                    os.kill(c.proc.pid() if hasattr(c, "pane") else c.proc.pid, sig)
                    code, _ = ended(c)
                    self.assertEqual(code, 0)
                    self.assertEqual(data_files(d), before)
                    if hasattr(c, "pane"):
                        self.assertTrue(c.pane_restored(), c.pane_modes())
                    if isinstance(c, PtyCaller):
                        self.assertEqual(c.modes()[:4], c.cooked[:4])
                    if isinstance(c, LocalScreenSerial):
                        self.assertEqual(c.device_modes(), c.found)
                finally:
                    c.close()

    def test_a_pasted_flood_of_odd_bytes_is_only_echoed(self):
        flood = paste()
        for name, make in [
                ("pipes", LocalScreenPipes),
                ("an inherited telnet socket with UTF-8 (fd:5,telnet,utf8)",
                 lambda d, **kw: LocalScreenSocket(d, kind="fd", options=",telnet,utf8", **kw))]:
            with self.subTest(caller=name), DoorDir() as d:
                game_door(d)
                # The status row on, its countdown stopped: an arrow taken for the sysop's
                # would change the minutes it shows.
                d.write("MOONFLIP.CTL", CONTROL.replace("STATUS OFF", "STATUS ON"))
                c = make(d, faketime=FROZEN)
                try:
                    view = CallerView(c)
                    for step in WHOLE_GAME[:5]:  # to the bet prompt, which echoes
                        step.take(c, view)
                    status = c.pane.screen()[24]
                    self.assertIn("MARY SMITH", status)
                    shown = len(c.sysop_output())
                    c.send(flood)
                    echoed = Step(None, lambda rows: "END-OF-PASTE" in wrapped(rows),
                                  name="the paste echoed", scrolled=True)
                    echoed.take(c, view, timeout=20)
                    same_screens(c, view, echoed)
                    # No hot key ran (help, system information, chat, drop to DOS), no time
                    # was added or taken, and the door goes on.
                    local = c.pane.text()
                    for text in ("Hot-Key Help", "System Information", "Chat mode", CARRIER_DROPPED):
                        self.assertNotIn(text, local)
                    self.assertEqual(c.pane.screen()[24], status)
                    self.assertIsNone(c.proc.poll())
                    # What reached the sysop's terminal meanwhile is the renderer's alone.
                    everything = recorded(c)
                    self.assertIn("END-OF-PASTE", sysop_screen(everything))
                    out = everything[shown:]
                    out.decode("utf-8")  # never a raw byte of the caller's
                    self.assertEqual(len(RENDERER.findall(out)), out.count(b"\x1b"))
                    self.assertEqual({b for b in out if b < 0x20} - {0x1B}, set())
                    # The line goes on: not a number, so the prompt again; then a bet.
                    c.send("\r")
                    Step(None, (20, re.compile(r"^Enter Bet: {50}"))).take(c, view)
                    Step("10\r", ROUND_PROMPT).take(c, view)
                    c.hang_up()
                    self.assertEqual(ended(c)[0], 0)
                finally:
                    c.close()


if __name__ == "__main__":
    unittest.main()
