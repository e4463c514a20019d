"""The Windows door under Wine with its caller on a serial port, COM1: the build's Wine prefix
maps COM1 to one end of a socat pseudo-terminal pair, and Debian's serial terminal program tio
is the caller's on the other end. The door opens the port itself (binding tty:COM1) or is handed
the port that a BBS opened, inherited and named in DOOR32.SYS (comm type 1, the test launcher
with --com). A whole game whose every screen at the caller is the console's rows 1 to 24, the
line set to the drop file's speed and put back as found after the visit; a lost line (socat
gone with both ends of the pair) ending the visit with exit code 0 and nothing written.

The carrier: Wine reports a pseudo-terminal's carrier on for as long as its far end is there;
once that has gone, the port's status calls fail, and the door takes a port whose status cannot
be read for a lost line, as it would a serial device unplugged from a Windows machine."""
import os
import re
import shutil
import subprocess
import sys
import termios
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from wine import (BUILD, CONTROL, WINE, exe, skip_unless_built, test_program,  # noqa: E402
                  wine_env, windows_path)

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from caller import (MENU_IN_STREAM, LocalScreenCaller, LocalScreenSerial,  # noqa: E402
                    PaneProcess, SerialCaller, begin_game, client_on_pty, leave_from_menu,
                    pty_pair, remote_door)
from harness import DoorDir, Pane, tmux  # noqa: E402
from moonflip_steps import players, settings, top_ten  # noqa: E402
from remote_visit import INSTRUCTIONS, MENU, CallerView, whole_game  # noqa: E402
from test_remote_faults import data_files  # noqa: E402

PORTS_KEY = r"HKLM\Software\Wine\Ports"


def reg(*args):
    return subprocess.run([WINE, "reg", *args], env=wine_env(), capture_output=True, text=True)


class ComPort:
    """A COM port of the build's Wine prefix on a device of this machine. Wine keeps a port's
    device as a link in the prefix's dosdevices folder, which it makes anew from its list of
    ports (the registry's Wine\\Ports, else the machine's serial devices) whenever its server
    starts: the port is named in that list and its link is made at once, so that it is the
    device whether or not a server is running. close() puts back both as they were found, and
    takes away the links to other ports that a server made meanwhile (the machine's serial
    devices move up to the next names while COM1 is taken)."""

    def __init__(self, device, name="COM1"):
        self.name = name
        query = reg("query", PORTS_KEY, "/v", name)
        m = re.search(rf"^\s*{name}\s+REG_SZ\s+(.*)$", query.stdout, re.M)
        self.found_value = m.group(1).strip() if m else None
        made = reg("add", PORTS_KEY, "/v", name, "/d", device, "/f")
        if made.returncode != 0:
            raise AssertionError(f"the port list takes no {name}: {made.stdout}{made.stderr}")
        self.devices = os.path.join(BUILD, "wine", "dosdevices")
        self.found_ports = self._ports()
        self.link = os.path.join(self.devices, name.lower())
        self.found_link = os.readlink(self.link) if os.path.islink(self.link) else None
        self._point(device)

    def _ports(self):
        return {n for n in os.listdir(self.devices) if re.fullmatch(r"com\d+", n)}

    def _point(self, target):
        part = self.link + ".part"
        if os.path.lexists(part):
            os.remove(part)
        os.symlink(target, part)
        os.replace(part, self.link)

    def close(self):
        if self.found_value is None:
            reg("delete", PORTS_KEY, "/v", self.name, "/f")
        else:
            reg("add", PORTS_KEY, "/v", self.name, "/d", self.found_value, "/f")
        if self.found_link is None:
            os.remove(self.link)
        else:
            self._point(self.found_link)
        for made in self._ports() - self.found_ports:
            os.remove(os.path.join(self.devices, made))


class SerialNode(LocalScreenCaller):
    """A node of the Windows door in a pane, its caller tio on COM1. door32: the test launcher
    opens COM1 (for io "overlapped" or "synchronous" I/O) and starts the door with DOOR32.SYS
    naming it, at speed (or, with drop="bbsdev", BBSDEV.DRP naming it as winserial); otherwise
    the door opens COM1 itself, bound by DOOR_COM1=tty:COM1, with the speed of its
    DORINFO1.DEF."""

    def __init__(self, d, door32=False, io="overlapped", speed=9600, env=None, drop="door32"):
        super().__init__()
        self.dir = d
        self.socat, (device, modem) = pty_pair()
        self.device = device.decode()
        self.client = self.port = None
        try:
            self.port = ComPort(self.device)
            self.client, self.read_fd = client_on_pty(
                ["tio", "--mute", modem.decode()],
                {"PATH": os.environ["PATH"], "HOME": d.path, "TERM": "ansi"})
            self.write_fd = self.read_fd
            LocalScreenSerial._wait_open(self.client.pid, modem.decode())
            self.found = self.device_modes()
            door = [windows_path(exe("moonflip")), "/P" + windows_path(d.path)]
            if door32:
                argv = [WINE, test_program("launcher"), "--com", "COM1", "--com-io", io,
                        "--speed", str(speed), "--drop", drop, "--drop-dir",
                        windows_path(d.path), "--", *door]
            else:
                argv = [WINE, *door]
                env = {"DOOR_COM1": "tty:COM1", **(env or {})}
            self.pane = Pane(d.path, argv, wine_env(env), 25, 80)
            d.panes.append(self.pane)
            self.recording = d.file(".sysop-output")
            tmux("pipe-pane", "-t", self.pane.name, "-o", f"cat >> {self.recording}")
            self.proc = PaneProcess(self.pane)
        except BaseException:
            self._end()
            raise

    device_modes = SerialCaller.device_modes

    def speed(self):
        return self.device_modes()[5]

    def line_settings(self, modes=None):
        """What a Windows program sets of the device through the port's state: the speed, the
        character's frame and the flow control. (Wine makes the rest of the device's settings
        raw on every change of state, as Windows has no such settings.)"""
        iflag, _, cflag, _, ispeed, ospeed, _ = modes or self.device_modes()
        frame = termios.CSIZE | termios.PARENB | termios.PARODD | termios.CSTOPB | termios.CRTSCTS
        return ispeed, ospeed, cflag & frame, iflag & (termios.IXON | termios.IXOFF)

    # The line goes as the Linux door's serial caller's does: socat ends, and with it both ends
    # of the pair.
    hang_up = LocalScreenSerial.hang_up

    def _end(self):
        LocalScreenSerial._end_programs(self)
        if self.port is not None:
            self.port.close()
            self.port = None

    def close(self):
        if self.proc is not None and self.proc.poll() is None:
            self.pane.close()
        if self.read_fd is not None:
            os.close(self.read_fd)
        self.read_fd = self.write_fd = None
        self._end()


def serial_door(d, rounds=5):
    """A door directory with a DORINFO1.DEF caller Mary Smith on COM1 at 2400 bit/s in ANSI
    colour, and a champion whom any game beats."""
    remote_door(d, speed=2400, graphics=2)
    d.write("MOONFLIP.CFG", settings(rounds=rounds))
    d.write("CHAMPION.DAT", "Old Timer\r\n-30000\r\n")


def door32_door(d):
    d.write("MOONFLIP.CTL", CONTROL)
    d.write("MOONFLIP.CFG", settings())


def lose_the_line_in_a_game(test, c, d, bet):
    """From the start to the menu, a game begun (see begin_game), then the line lost: the door
    ends with code 0 and leaves the data files as start-up wrote them. The caller is closed
    after."""
    try:
        at_menu(c)
        committed = data_files(d)  # what start-up wrote
        begin_game(c, bet=bet)
        c.hang_up()
        test.assertEqual(c.proc.wait(timeout=30), 0)
        test.assertEqual(data_files(d), committed)
    finally:
        c.close()


def at_menu(c):
    c.wait_for(INSTRUCTIONS, timeout=60)
    c.send("n")
    c.wait_for(MENU_IN_STREAM, since=len(c.received))
    c.pane.wait_for(MENU)


# The ways a caller on COM1 reaches the door: the door's own binding, and a port that the BBS
# opened and handed over, with or without overlapped I/O.
def bound_node(d):
    serial_door(d)
    return SerialNode(d)


def handed_over(io):
    def make(d):
        door32_door(d)
        return SerialNode(d, door32=True, io=io)
    return make


WAYS = [
    ("tty:COM1, opened by the door", bound_node),
    ("DOOR32.SYS comm type 1, an inherited port for overlapped I/O", handed_over("overlapped")),
    ("DOOR32.SYS comm type 1, an inherited port for synchronous I/O", handed_over("synchronous")),
]


class Serial(unittest.TestCase):
    def test_a_whole_game_over_com1_at_the_drop_files_speed(self):
        with DoorDir() as d:
            serial_door(d, rounds=3)
            c = SerialNode(d)
            try:
                def at_title(step):
                    if step.name == "title":
                        self.assertEqual(c.speed(), termios.B2400)

                balance = whole_game(c, CallerView(c), timeout=15, title_timeout=60,
                                     taken=at_title)
                self.assertEqual(c.wait_exit(), 0)
                self.assertEqual(top_ten(d)[0], ("Mary Smith", balance))
                self.assertIn("Mary Smith", [p[0] for p in players(d)])
                self.assertTrue(d.read("CHAMPION.DAT").startswith(b"Mary Smith\r\n"))
                # The line put back as found.
                self.assertEqual(c.line_settings(), c.line_settings(c.found))
            finally:
                c.close()

    def test_a_port_handed_over_in_door32_sys(self):
        for io in ("overlapped", "synchronous"):
            with self.subTest(io=io), DoorDir() as d:
                door32_door(d)
                c = SerialNode(d, door32=True, io=io, speed=9600)
                try:
                    at_menu(c)
                    self.assertEqual(d.read("DOOR32.SYS").split(b"\r\n")[0], b"1")
                    self.assertEqual(c.speed(), termios.B9600)
                    self.assertEqual(leave_from_menu(c, timeout=30), 0)
                    self.assertIn("Thank you for playing Moonflip!", c.text())
                    self.assertEqual(c.line_settings(), c.line_settings(c.found))
                finally:
                    c.close()

    def test_a_lost_line_ends_the_visit_with_code_0_and_writes_nothing(self):
        for name, make in WAYS:
            with self.subTest(way=name), DoorDir() as d:
                lose_the_line_in_a_game(self, make(d), d, bet=False)


if __name__ == "__main__":
    skip_unless_built("moonflip")
    missing = [p for p in ("socat", "tio") if shutil.which(p) is None]
    if missing:
        print("SKIPPED: the serial line needs " + " and ".join(missing))
        sys.exit(77)
    unittest.main()
