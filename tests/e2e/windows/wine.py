"""The Windows programs under Wine, as the end-to-end tests run them: each in a tmux pane of 80
by 25 (the node's console window), started by the test launcher as a Windows BBS starts a door
(it accepts the caller's TCP connection on the loopback, makes the socket inheritable, writes
DOOR32.SYS naming its handle and starts the program with inherited handles), and the caller on
this machine's side of that connection.

    with DoorDir() as d:
        door32_door(d)                        # control file for DOOR32.SYS, settings
        c = WineNode(d)                       # the door under the launcher; c is the caller
        c.wait_for("Instructions?")           # in what the caller received
        c.send(b"n")

A WineNode is a LocalScreenCaller of ../caller.py: CallerView and same_screens of
../remote_visit.py hold its caller's screen against the pane, and the pane takes the sysop's
keys. Every program runs through the build's Wine wrapper (BUILD/wine-run), in the build's own
Wine prefix. A test script whose programs are not built ends with exit code 77 (skipped) and
says which are missing: skip_unless_built().
"""
import os
import socket
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
from caller import LocalScreenCaller, PaneProcess  # noqa: E402
from harness import SOURCE, Pane, tmux  # noqa: E402

BUILD = os.environ.get("MOONFLIP_WINDOWS_BUILD", os.path.join(SOURCE, "build-windows"))
BIN = os.environ.get("MOONFLIP_WINDOWS_BIN", BUILD)
TESTS = os.environ.get("MOONFLIP_WINDOWS_TESTS", os.path.join(BUILD, "tests"))
WINE = os.environ.get("MOONFLIP_WINE", os.path.join(BUILD, "wine-run"))
ARCH = os.environ.get("MOONFLIP_WINDOWS_ARCH", "x86_64")
# The programs of the zip: the four of every build, and the sysop's trial of Windows alone.
PROGRAMS = ("moonflip", "mfconfig", "mfconvert", "mfmonitor", "mftry")

CONTROL = "SYSOPFIRST Ann\r\nSYSOPLAST Lee\r\nBBSTYPE DOOR32\r\nSTATUS OFF\r\n"
SETTINGS = "500\r\n3\r\n5\r\n50\r\n1000\r\n"


def exe(name):
    """A program of the Windows build: moonflip, mfconfig, mfconvert, mfmonitor, mftry."""
    return os.path.join(BIN, name + ".exe")


def test_program(name):
    """A program of the tests: launcher, handle_echo."""
    return os.path.join(TESTS, name + ".exe")


def windows_path(path):
    """The path as Windows programs under Wine name it: drive Z: is this machine's root."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def skip_unless_built(*names):
    """Ends the test script as skipped (exit code 77) when a program it needs is not built."""
    missing = [exe(n) for n in names if not os.path.isfile(exe(n))]
    if missing:
        print("SKIPPED: not built yet: " + ", ".join(missing))
        sys.exit(77)


def door32_door(d, control=CONTROL, settings=SETTINGS):
    """Makes d a door directory whose BBS hands the caller over in DOOR32.SYS."""
    d.write("MOONFLIP.CTL", control)
    d.write("MOONFLIP.CFG", settings)


def wine_env(env=None):
    e = {"DOOR_PAUSE_SCALE": os.environ.get("DOOR_PAUSE_SCALE", "0"), "TERM": "xterm-256color",
         "LANG": "C.UTF-8", "WINEDEBUG": "-all"}
    e.update(env or {})
    return e


def run_in_pane(d, program, *args, env=None):
    """Starts a Windows program under Wine in a pane of its own in the door directory (for a
    program the sysop runs there, mfconfig); returns the pane (harness.Pane)."""
    p = Pane(d.path, [WINE, program, *args], wine_env(env), 25, 80)
    d.panes.append(p)
    return p


class WineNode(LocalScreenCaller):
    """A node of the Windows door: the launcher in a pane of the door directory, with its
    DOOR32.SYS (or, with drop="bbsdev", its BBSDEV.DRP) in the drop directory (the door
    directory unless given), and the door started with /N<node> /P<drop directory> and args;
    this object is the caller on the line."""

    def __init__(self, d, node=1, name="Mary Smith", minutes=45, args=(), drop_dir=None,
                 program=None, env=None, timeout=60.0, drop="door32"):
        super().__init__()
        self.dir = d
        self.drop_dir = drop_dir or d.path
        os.makedirs(self.drop_dir, exist_ok=True)
        port_file = d.file(f".launcher-port-{node}")
        program = program or exe("moonflip")
        door_args = list(args) if program != exe("moonflip") else [
            f"/N{node}", "/P" + windows_path(self.drop_dir), *args]
        argv = [WINE, test_program("launcher"), "--port-file", windows_path(port_file),
                "--drop-dir", windows_path(self.drop_dir), "--node", str(node), "--name", name,
                "--minutes", str(minutes), "--drop", drop, "--", windows_path(program),
                *door_args]
        self.pane = Pane(d.path, argv, wine_env(env), 25, 80)
        d.panes.append(self.pane)
        self.recording = d.file(f".sysop-output-{node}")
        tmux("pipe-pane", "-t", self.pane.name, "-o", f"cat >> {self.recording}")
        self.proc = PaneProcess(self.pane)
        port = self._port(port_file, timeout)
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=timeout)
        self.read_fd = self.write_fd = self.sock.fileno()

    def _port(self, path, timeout):
        # Wine's first start in a fresh prefix takes a while: the pane's status shows a launcher
        # that ended before it listened.
        end = time.time() + timeout
        while time.time() < end:
            if os.path.exists(path):
                with open(path) as f:
                    return int(f.read())
            if self.pane.exited():
                break
            time.sleep(0.05)
        raise AssertionError("the launcher never listened; its pane:\n" + self.pane.text())

    def hang_up(self):
        """The caller's side of the connection closes: carrier lost."""
        self.sock.close()
        self.read_fd = self.write_fd = None

    def close(self):
        self.read_fd = self.write_fd = None
        if self.proc.poll() is None:
            self.pane.close()
        self.sock.close()
