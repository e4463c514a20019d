"""BBSDEV.DRP callers end to end: a whole game for a caller handed over by each of the producers'
files as BBSes write them today (the Node.js BBS's on standard input and output and on a
socket, the Python BBS's of 80 by 24, the C BBS's on socket 5 with a CTerm version and a logoff
time, and one in UTF-8), each caller's screen right in the character set that line 12 names and
no terminal probe sent, and the minutes until the logoff time by a frozen clock in the log's
start line; a visit through each communications type this machine can give (stdio on the door's
own terminal, a socket, a serial device handed over as a descriptor, uart and fossil through a
COM port's binding); and files the door refuses, each ending the door with its start-up error,
which names the line, on standard error."""
import os
import re
import socket
import subprocess
import sys
import termios
import tty
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from caller import (INSTRUCTIONS, Caller, LocalScreenCaller, PipeCaller,  # noqa: E402
                    PtyCaller, SerialCaller, door_argv, door_env, ended_on_pipes, pty_pair,
                    visit)
from harness import DoorDir  # noqa: E402
from moonflip_steps import lines, settings  # noqa: E402
from remote_visit import WHOLE_GAME, CallerView, Step, same_screens  # noqa: E402
from terminals import BBS, XTERM  # noqa: E402

CONTROL = ("SYSOPFIRST Ann\r\nSYSOPLAST Lee\r\nBBSTYPE BBSDEV\r\nSTATUS OFF\r\nMAXTIME 120\r\n"
           "LOGFILE MOONFLIP.LOG\r\n")
# What the door sends an ANSI caller's terminal to find out its character set: a character in
# UTF-8, then a request for the cursor's position.
PROBE = b"\r\xc3\xa9\x1b[6n"
BOARD_TOP, CORNER = "╔═══╡ THE STANDINGS ╞", "╔═══╡"
SMALL_WINDOW = b"Your window is 80x24; this game is drawn for 80x25 and may not fit.\r\n"
# A summer's time zone two hours ahead of UTC, given by its rule (no zone files needed).
SUMMER_PLUS_TWO = "CET-1CEST,M3.5.0,M10.5.0/3"
START = re.compile(r"^\S+ \S+ node (\d+) start: (.*), BBSDEV, line (.*), ANSI, (\d+) minutes, "
                   r"user key (.*)$", re.M)


def bbsdev(fields, end="\r\n"):
    """The file's 19 lines, each ended by end."""
    assert len(fields) == 19, fields
    return "".join(f + end for f in fields).encode("utf-8")


def door_dir(d):
    """A door for whole games: games of three rounds and a champion whom any game beats."""
    d.write("MOONFLIP.CTL", CONTROL)
    d.write("MOONFLIP.CFG", settings(rounds=3))
    d.write("CHAMPION.DAT", "Old Timer\r\n-30000\r\n")


def steps_for(name):
    """The whole game of remote_visit.py for a caller whom the screens call name."""
    def renamed(want):
        if isinstance(want, str):
            return want.replace("Mary Smith", name)
        if isinstance(want, tuple) and isinstance(want[1], str):
            return (want[0], want[1].replace("Mary Smith", name))
        return want
    return [Step(s.keys, *map(renamed, s.shows), name=s.name, scrolled=s.scrolled,
                 commit=s.commit, last=s.last) for s in WHOLE_GAME]


class HandedCaller(Caller):
    """The door with the caller's line handed over as an inherited descriptor, as a BBS hands
    one over: one end of a socket pair (kind "socket") or a serial device, one end of a socat
    pseudo-terminal pair that the BBS opened (kind "serial"). drop(handle) is written to path."""

    def __init__(self, d, kind, drop, path):
        super().__init__()
        self.socat = self.sock = None
        if kind == "socket":
            self.sock, theirs = socket.socketpair()
            handed, self.read_fd = theirs.fileno(), self.sock.fileno()
        else:
            self.socat, paths = pty_pair()
            handed = os.open(paths[0], os.O_RDWR | os.O_NOCTTY)
            self.read_fd = os.open(paths[1], os.O_RDWR | os.O_NOCTTY)
            tty.setraw(self.read_fd)
            self.found = termios.tcgetattr(handed)
        self.write_fd = self.read_fd
        write_drop(path, drop(str(handed)))
        self.proc = subprocess.Popen(door_argv(d), cwd=d.path, env=door_env(),
                                     stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.PIPE, start_new_session=True,
                                     pass_fds=(handed,))
        if self.sock is not None:
            theirs.close()
        else:
            self.handed = handed  # the BBS keeps its device open, and sees it put back

    def device_modes(self):
        return termios.tcgetattr(self.handed)

    def close(self):
        super().close()
        if self.sock is not None:
            self.sock.close()
        if self.socat is not None:
            os.close(self.read_fd)
            os.close(self.handed)
            self.socat.kill()
            self.socat.wait()
            self.socat.stderr.close()


def write_drop(path, data):
    with open(path, "wb") as f:
        f.write(data)


class PaneSocket(LocalScreenCaller):
    """The door in a pane, its local screen the sysop's, with the caller's TCP connection on the
    loopback made by the pane's shell and handed to the door as descriptor at, as a BBS that
    runs its doors in a terminal window hands a caller over; no DOOR_COMn binds a line."""

    def __init__(self, d, drop, path, at=5, utf8=False, env=None, faketime=None):
        super().__init__()
        self.utf8 = utf8
        listener = socket.socket()
        listener.bind(("127.0.0.1", 0))
        listener.listen(1)
        listener.settimeout(10)
        port = listener.getsockname()[1]
        write_drop(path, drop(str(at)))
        before = (f"unset DOOR_COM1 DOOR_COM2 DOOR_COM3 DOOR_COM4; "
                  f"exec {at}<>/dev/tcp/127.0.0.1/{port} || exit 111; ")
        self._start_door(d, env or {}, before=before, faketime=faketime)
        try:
            self.sock, _ = listener.accept()
        finally:
            listener.close()
        self.read_fd = self.write_fd = self.sock.fileno()

    def close(self):
        self.read_fd = self.write_fd = None
        super().close()
        self.sock.close()


# How a sample's caller reaches the door: make(d, drop, path, env, faketime) writes drop(handle)
# to path and starts the door with env under the frozen clock faketime (pipes and the door's
# own terminal: a sample without a clock).
def on_pipes(d, drop, path, env, faketime):
    write_drop(path, drop(""))
    return PipeCaller(d, env=env)


def on_pty(d, drop, path, env, faketime):
    write_drop(path, drop(""))
    return PtyCaller(d, env=env)


def on_socket_in_pane(at=5, utf8=False):
    def make(d, drop, path, env, faketime):
        return PaneSocket(d, drop, path, at=at, utf8=utf8, env=env, faketime=faketime)
    return make


def fields(handle, *lines_):
    return [handle if f == "HANDLE" else f for f in lines_]


class Sample:
    """A producer's file: its lines (HANDLE where the caller's handle goes), its line ends,
    how the caller reaches the door, where the file is (in the door directory under the name
    given, or named by BBSDEV_DRP), the caller's name as the game keeps and shows it (first and
    last name, the space between them there even when there is no last one), the terminal, the
    frozen clock and its time zone, and the minutes the door must give."""

    def __init__(self, name, lines_, end, make, shown, kind=BBS, file="BBSDEV.DRP",
                 by_variable=False, clock=None, zone=None, minutes=120):
        self.name, self.lines, self.end, self.make = name, lines_, end, make
        self.shown, self.kind, self.file, self.by_variable = shown, kind, file, by_variable
        self.clock, self.zone, self.minutes = clock, zone, minutes

    def drop(self, handle):
        return bbsdev(fields(handle, *self.lines), self.end)



SAMPLES = [
    Sample("the Node.js BBS on standard input and output",
           ["1.0", "stdio", "", "Moonwalker", "7", "80", "25", "Y", "N", "", "", "IBM437",
            "en-US", "Lunar BBS 1.4.2", "The Dark Side", "Wren", "sysop", "1", "N"],
           "\r\n", on_pipes, "Moonwalker ", file="bbsdev.drp"),
    Sample("the Node.js BBS sharing its socket",
           ["1.0", "socket", "HANDLE", "Moonwalker", "7", "80", "25", "Y", "N", "", "", "IBM437",
            "en-US", "Lunar BBS 1.4.2", "The Dark Side", "Wren", "20", "2", "Y"],
           "\r\n", on_socket_in_pane(at=9), "Moonwalker ", by_variable=True),
    Sample("the Python BBS on its pseudo-terminal, 80 by 24",
           ["1.0", "stdio", "", "tide pool", "u-77", "80", "24", "Y", "N", "", "", "IBM437",
            "en", "pyBBS 0.9", "Tide Pool", "Ann Lee", "10", "3", "Y"],
           "\n", on_pty, "Tide Pool", by_variable=True),
    Sample("the C BBS on socket 5, with a CTerm and a logoff time",
           ["1.0", "socket", "HANDLE", "Mary Smith", "42", "80", "25", "Y", "N", "1.332",
            "2026-08-29T20:00:00Z", "IBM437", "en-US", "Veteran BBS 3.21", "Old Mill",
            "Tobias Quell", "cosysop", "4", "Y"],
           "\r\n", on_socket_in_pane(at=5), "Mary Smith", by_variable=True,
           clock="2026-08-29 21:15:00", zone=SUMMER_PLUS_TWO, minutes=45),
    Sample("a BBS whose caller's terminal takes UTF-8",
           ["1.0", "socket", "HANDLE", "Zoë", "k", "80", "25", "Y", "N", "",
            "2026-08-29T22:00:00+02:00", "UTF-8", "de-DE", "Some BBS 2", "Die Mühle", "Jürgen",
            "100", "7", "Y"],
           "\r\n", on_socket_in_pane(at=5, utf8=True), "Zoë ", kind=XTERM,
           clock="2026-08-29 19:00:00", zone="UTC0", minutes=60),
]


def start_entry(d):
    """The log's start line: node, name, line, minutes and user key."""
    found = START.findall(d.read("MOONFLIP.LOG").decode("latin-1"))
    assert len(found) == 1, d.read("MOONFLIP.LOG")
    return found[0]


def champion_name(d):
    return lines(d.read("CHAMPION.DAT"))[0].decode("cp437")


class Samples(unittest.TestCase):
    def test_a_whole_game_for_each_producers_caller(self):
        for s in SAMPLES:
            with self.subTest(sample=s.name), DoorDir() as d:
                door_dir(d)
                env = {"TZ": s.zone} if s.zone else {}
                if s.by_variable:
                    # The BBS's own node directory, named by the variable; the door's drop
                    # directory holds a file that must not be read.
                    os.mkdir(d.file("bbs"))
                    path = env["BBSDEV_DRP"] = d.file("bbs/BBSDEV.DRP")
                    d.write("BBSDEV.DRP", "1.0\r\nbroken\r\n")
                else:
                    path = d.file(s.file)
                c = s.make(d, s.drop, path, env, s.clock)
                try:
                    view = CallerView(c, s.kind)
                    for step in steps_for(s.shown):
                        step.take(c, view)
                        if hasattr(c, "pane") and not step.last:
                            same_screens(c, view, step)
                        if step.name == "board":
                            self.assertTrue(any(BOARD_TOP in r for r in view.rows()),
                                            "\n".join(view.rows()))
                    self.assertEqual(c.wait_exit(), 0)
                    got = c.received
                    self.assertNotIn(PROBE, got)
                    self.assertNotIn(b"\x1b[6n", got)
                    if s.kind.utf8:
                        got.decode("utf-8")  # nothing but UTF-8 reached the caller
                        self.assertIn(CORNER.encode(), got)
                    else:
                        self.assertIn(CORNER.encode("cp437"), got)
                        self.assertNotIn(b"\xe2\x95", got)
                    self.assertEqual(SMALL_WINDOW in got, s.lines[6] == "24")
                    self.assertEqual(champion_name(d), s.shown)
                    node, name, line, minutes, key = start_entry(d)
                    self.assertEqual((int(node), int(minutes), key),
                                     (int(s.lines[17]), s.minutes, s.lines[4]))
                    # In capitals, in code page 437 as the log keeps it (a control a dot).
                    capitals = "".join(ch.upper() if ch.isascii() else ch for ch in s.shown)
                    logged = "".join("." if b < 0x20 or 0x7F <= b <= 0x9F else chr(b)
                                     for b in capitals.rstrip().encode("cp437"))
                    self.assertEqual(name.rstrip(), logged)
                    if isinstance(c, PtyCaller):
                        self.assertNotIn("Current System Information", c.text())
                finally:
                    c.close()



def plain_file(channel, parameters, local="Y"):
    """A caller Mary Smith of a BBS, on the channel with its parameters (HANDLE: the caller's
    handle), in code page 437 with ANSI, without a time limit."""
    return lambda handle: bbsdev(fields(handle, "1.0", channel, parameters, "Mary Smith", "m-1",
                                        "80", "25", "Y", "N", "", "", "IBM437", "en-US",
                                        "Night Owl BBS 1.0", "Night Owl", "Ann Lee", "50", "1",
                                        local))


def door_file(d, drop):
    write_drop(d.file("BBSDEV.DRP"), drop(""))
    return d


# Each communications type this machine gives: how the caller is on the line, and the line as
# the log's start line names it.
CHANNELS = [
    ("stdio on the door's own terminal",
     lambda d: PtyCaller(door_file(d, plain_file("stdio", ""))), r"stdio on COM1 \(fossil\)"),
    ("socket", lambda d: HandedCaller(d, "socket", plain_file("socket", "HANDLE"),
                                      d.file("BBSDEV.DRP")), r"fd:\d+ on COM1 \(fossil\)"),
    ("serial, a device's descriptor",
     lambda d: HandedCaller(d, "serial", plain_file("serial", "HANDLE"), d.file("BBSDEV.DRP")),
     r"fd:\d+ on COM1 \(fossil\)"),
    ("uart 03F8,4: COM1 bound to a serial device",
     lambda d: SerialCaller(door_file(d, plain_file("uart", "03F8,4"))),
     r"tty:/dev/pts/\d+ on COM1 \(internal\)"),
    ("uart 02F8,3: COM2 bound to standard input and output",
     lambda d: PipeCaller(door_file(d, plain_file("uart", "02F8,3")), env={"DOOR_COM2": "stdio"}),
     r"stdio on COM2 \(internal\)"),
    ("fossil 0: COM1 bound to standard input and output",
     lambda d: PipeCaller(door_file(d, plain_file("fossil", "0")), env={"DOOR_COM1": "stdio"}),
     r"stdio on COM1 \(fossil\)"),
]


class Channels(unittest.TestCase):
    def test_a_visit_through_each_communications_type(self):
        for name, make, line in CHANNELS:
            with self.subTest(channel=name), DoorDir() as d:
                door_dir(d)
                c = make(d)
                try:
                    c.wait_for(INSTRUCTIONS)
                    if hasattr(c, "found"):  # a serial device: at the speed the BBS left
                        self.assertEqual(c.device_modes()[4:6], c.found[4:6])
                    self.assertEqual(visit(c), 0)
                    self.assertIn("Thank you for playing Moonflip!", c.text())
                    self.assertNotIn(b"\x1b[6n", c.received)
                    self.assertRegex(start_entry(d)[2], "^" + line + "$")
                    if hasattr(c, "found"):
                        self.assertEqual(c.device_modes(), c.found)  # put back as found
                    if isinstance(c, PtyCaller):
                        self.assertNotIn("Current System Information", c.text())
                        self.assertEqual(c.modes()[:4], c.cooked[:4])
                finally:
                    c.close()

def broken(line, value):
    """The plain file of a caller on standard input and output with line (1-19) set to value."""
    def drop(handle):
        text = plain_file("stdio", "")(handle).decode("utf-8").split("\r\n")
        text[line - 1] = value
        return "\r\n".join(text).encode("utf-8")
    return drop


def cut_to(count):
    """The plain file's first count lines."""
    return lambda handle: b"".join(
        line + b"\r\n" for line in plain_file("stdio", "")(handle).split(b"\r\n")[:count])


# Files the door refuses, and its start-up error.
REFUSED = [
    (cut_to(18), "BBSDEV.DRP line 19: is missing: the file has 18 of its 19 lines"),
    (broken(2, "telnet"), 'BBSDEV.DRP line 2: "telnet" is not a communications type; the door '
                          "takes local, stdio, socket, serial, winserial, uart or fossil"),
    (broken(11, "2026-08-29 20:00"), 'BBSDEV.DRP line 11: "2026-08-29 20:00" is not a date and '
                                     "time; the door takes RFC 3339 (2026-08-29T20:00:00Z), or "
                                     "nothing for no limit"),
    (broken(12, "ISO-8859-1"), 'BBSDEV.DRP line 12: "ISO-8859-1" is a character set the door '
                               "cannot serve; it takes IBM437 (CP437) or UTF-8"),
    (plain_file("uart", "03F8"), 'BBSDEV.DRP line 3: "03F8" is not a serial port of the PC; the '
                                 "door takes COM1 to COM4 as 03F8,4, 02F8,3, 03E8,4 or 02E8,3"),
    (plain_file("socket", "77"), "BBSDEV.DRP line 3: handle 77 is not open"),
    (plain_file("winserial", "5"), "BBSDEV.DRP line 2: winserial is a Windows COM handle; here "
                                   "the door takes serial, a serial device's descriptor"),
]


class Refused(unittest.TestCase):
    def test_a_file_the_door_cannot_use_ends_it_with_its_line_named(self):
        for drop, error in REFUSED:
            with self.subTest(error=error), DoorDir() as d:
                door_dir(d)
                exit_code, received, errors = ended_on_pipes(door_file(d, drop))
                self.assertEqual((exit_code, received), (0, b""))
                self.assertEqual(errors, "ERROR: " + error + "\n")
                self.assertIn(" end: start-up error: " + error + "\n",
                              d.read("MOONFLIP.LOG").decode())

if __name__ == "__main__":
    unittest.main()
