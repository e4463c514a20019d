"""A caller on the line: the door started as a BBS starts it, with a drop file naming the
caller's COM port and that port bound by DOOR_COMn, and the bytes the caller received.

    with DoorDir() as d:
        remote_door(d)                                # control file, settings, DORINFO1.DEF
        c = PipeCaller(d)                             # the door on pipes (DOOR_COM1=stdio)
        c.wait_for("Instructions?")                   # in what the caller received
        c.send(b"n")
        code = c.wait_exit()

Kinds of caller: PipeCaller (standard input and output are pipes), PtyCaller (the door's own
pseudo-terminal, which is also its controlling terminal: the caller sits on the door's
terminal), SocketCaller (an inherited socket, fd:N, or a connection the door makes, tcp:),
SerialCaller (a serial device, tty:, as one end of a socat pseudo-terminal pair) and ListenDoor
(the door's trial listener, to which a telnet client, or anything else, connects). Each door
runs in a session of its own; apart from PtyCaller's it has no controlling terminal, so no
sysop's screen is drawn anywhere.
"""
import fcntl
import os
import re
import select
import socket
import subprocess
import termios
import time
import tty

from harness import BIN, Pane

CONTROL = "SYSOPFIRST Ann\r\nSYSOPLAST Lee\r\nBBSTYPE RBBS\r\nSTATUS OFF\r\n"
SETTINGS = "500\r\n3\r\n5\r\n50\r\n1000\r\n"
# The main menu's prompt as a screen shows it, and a piece of it that the byte stream holds
# whole (the letters in brackets are drawn afterwards, in another colour).
MENU = "[P]lay Game, [S]cores, [I]nstructions, or [Q]uit:"
MENU_IN_STREAM = "]lay Game, [ ]cores, [ ]nstructions, or ["

SEQUENCE = re.compile(rb"\x1b\[[0-9;?]*[@-~]")


def dorinfo(com=1, first="MARY", last="SMITH", speed=19200, graphics=1, minutes=45):
    """A DORINFO1.DEF for a caller on COM port com (graphics 1: ANSI colour)."""
    lines = ["NIGHT OWL BBS", "ANN", "LEE", f"COM{com}", f"{speed} BAUD,N,8,1", " 0", first,
             last, "Springfield, IL", str(graphics), "100", str(minutes), "-1"]
    return "\r\n".join(lines) + "\r\n"


def remote_door(d, com=1, **caller):
    """Makes d a door directory whose BBS hands over a DORINFO1.DEF caller on COM port com."""
    d.write("MOONFLIP.CTL", CONTROL)
    d.write("MOONFLIP.CFG", SETTINGS)
    d.write("DORINFO1.DEF", dorinfo(com, **caller))


def door_argv(d, *args):
    return [os.path.join(BIN, "moonflip"), "/P" + d.path, *args]


def door_env(env=None):
    e = {k: v for k, v in os.environ.items() if not k.startswith("DOOR_COM")}
    e.update({"DOOR_PAUSE_SCALE": os.environ.get("DOOR_PAUSE_SCALE", "0"), "LANG": "C.UTF-8"})
    e.update(env or {})
    return e


def plain(received):
    """What the caller received, without escape sequences, as text (code page 437 bytes as
    Latin-1 characters), for looking for words in it."""
    return SEQUENCE.sub(b"", received).decode("latin-1")


class Caller:
    """The far end of the door's line: what the caller received so far, sending, the door's
    end. Subclasses say where the line is (read_fd, write_fd) and how the door started (proc)."""

    proc = None
    read_fd = None
    write_fd = None

    def __init__(self):
        self.received = b""
        self.line_gone = False

    def _pump(self, timeout):
        """Takes what arrives within timeout seconds; True when something did."""
        if self.line_gone or self.read_fd is None:
            time.sleep(timeout)
            return False
        ready, _, _ = select.select([self.read_fd], [], [], timeout)
        if not ready:
            return False
        try:
            data = os.read(self.read_fd, 65536)
        except OSError:  # EIO: the door's side of a pseudo-terminal is closed
            data = b""
        if not data:
            self.line_gone = True
            return False
        self.received += data
        return True

    def text(self):
        return plain(self.received)

    def wait_for(self, needle, timeout=10.0, since=0):
        """Waits until the caller has received needle (in plain text) after byte since of what
        was received; returns the plain text."""
        end = time.time() + timeout
        while time.time() < end:
            if needle in plain(self.received[since:]):
                return self.text()
            if not self._pump(0.05) and self.proc.poll() is not None:
                break
        raise AssertionError(f"{needle!r} never reached the caller; received:\n{self.text()}")

    def send(self, data):
        os.write(self.write_fd, data if isinstance(data, bytes) else data.encode("latin-1"))

    def wait_exit(self, timeout=15.0):
        """The door's exit code, taking what the caller still receives meanwhile."""
        end = time.time() + timeout
        while time.time() < end:
            if self.proc.poll() is not None:
                while self._pump(0.05):
                    pass
                return self.proc.returncode
            self._pump(0.05)
        raise AssertionError(f"the door did not end; the caller received:\n{self.text()}")

    def close(self):
        if self.proc is not None and self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        for pipe in (self.proc.stdin, self.proc.stdout, self.proc.stderr):
            if pipe is not None and not pipe.closed:
                pipe.close()


class PipeCaller(Caller):
    """The door with its standard input and output on pipes (binding stdio, the default)."""

    def __init__(self, d, *args, env=None):
        super().__init__()
        self.proc = subprocess.Popen(door_argv(d, *args), cwd=d.path, env=door_env(env),
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, start_new_session=True)
        self.read_fd = self.proc.stdout.fileno()
        self.write_fd = self.proc.stdin.fileno()

    def hang_up(self):
        """The caller's side of the line closes."""
        self.proc.stdin.close()
        self.write_fd = None

    def errors(self):
        return self.proc.stderr.read().decode("utf-8", "replace")


class SocketCaller(Caller):
    """The caller on a socket: kind "fd" hands the door one end of a socket pair as an
    inherited descriptor (DOOR_COMn=fd:N), kind "tcp" has the door connect to the test's
    listener on the loopback (DOOR_COMn=tcp:127.0.0.1:PORT). options ("," and more) follow the
    binding."""

    def __init__(self, d, *args, kind="fd", options="", com=1, env=None):
        super().__init__()
        out = {"stdin": subprocess.DEVNULL, "stdout": subprocess.DEVNULL,
               "stderr": subprocess.PIPE, "start_new_session": True, "cwd": d.path}
        if kind == "fd":
            mine, theirs = socket.socketpair()
            e = {f"DOOR_COM{com}": f"fd:{theirs.fileno()}{options}", **(env or {})}
            self.proc = subprocess.Popen(door_argv(d, *args), env=door_env(e),
                                         pass_fds=(theirs.fileno(),), **out)
            theirs.close()
        else:
            listener = socket.socket()
            listener.bind(("127.0.0.1", 0))
            listener.listen(1)
            listener.settimeout(10)
            port = listener.getsockname()[1]
            e = {f"DOOR_COM{com}": f"tcp:127.0.0.1:{port}{options}", **(env or {})}
            self.proc = subprocess.Popen(door_argv(d, *args), env=door_env(e), **out)
            mine, _ = listener.accept()
            listener.close()
        self.sock = mine
        self.read_fd = self.write_fd = mine.fileno()

    def errors(self):
        return self.proc.stderr.read().decode("utf-8", "replace")

    def close(self):
        super().close()
        self.sock.close()


class SerialCaller(Caller):
    """The caller on a serial device: socat joins two pseudo-terminals, the door opens one as
    DOOR_COMn=tty:PATH and the test holds the other, in raw mode, as the caller's modem."""

    PTY = re.compile(rb"PTY is (\S+)")

    def __init__(self, d, *args, options="", com=1, env=None):
        super().__init__()
        self.socat = subprocess.Popen(["socat", "-d", "-d", "pty,raw,echo=0", "pty,raw,echo=0"],
                                      stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                      stderr=subprocess.PIPE)
        paths = self._pty_paths()
        self.device = paths[0].decode()
        self.modem = os.open(paths[1], os.O_RDWR | os.O_NOCTTY)
        tty.setraw(self.modem)
        self.found = self.device_modes()  # the device's settings before the door
        e = {f"DOOR_COM{com}": f"tty:{self.device}{options}", **(env or {})}
        self.proc = subprocess.Popen(door_argv(d, *args), cwd=d.path, env=door_env(e),
                                     stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.PIPE, start_new_session=True)
        self.read_fd = self.write_fd = self.modem

    def _pty_paths(self, timeout=10.0):
        said = b""
        end = time.time() + timeout
        fd = self.socat.stderr.fileno()
        while time.time() < end:
            found = self.PTY.findall(said)
            if len(found) == 2 and b"starting data transfer" in said:
                return found
            ready, _, _ = select.select([fd], [], [], 0.1)
            if ready:
                data = os.read(fd, 4096)
                if not data:
                    break
                said += data
        raise AssertionError(f"socat made no pseudo-terminal pair: {said!r}")

    def device_modes(self):
        """The door's device's settings now, as termios.tcgetattr gives them."""
        fd = os.open(self.device, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
        try:
            return termios.tcgetattr(fd)
        finally:
            os.close(fd)

    def close(self):
        super().close()
        os.close(self.modem)
        self.socat.kill()
        self.socat.wait()
        self.socat.stderr.close()


def _make_controlling_terminal():
    fcntl.ioctl(0, termios.TIOCSCTTY, 0)


class PtyCaller(Caller):
    """The door in a session of its own on a pseudo-terminal that is its controlling terminal
    and its standard input, output and error, as a BBS runs a door on the caller's terminal.
    The test holds the master side."""

    def __init__(self, d, *args, env=None):
        super().__init__()
        self.master, slave = os.openpty()
        self.slave_name = os.ttyname(slave)
        self.cooked = termios.tcgetattr(slave)
        self.proc = subprocess.Popen(door_argv(d, *args), cwd=d.path, env=door_env(env),
                                     stdin=slave, stdout=slave, stderr=slave,
                                     start_new_session=True,
                                     preexec_fn=_make_controlling_terminal)
        os.close(slave)
        self.read_fd = self.write_fd = self.master

    def modes(self):
        """The terminal's settings now, as termios.tcgetattr gives them."""
        fd = os.open(self.slave_name, os.O_RDWR | os.O_NOCTTY)
        try:
            return termios.tcgetattr(fd)
        finally:
            os.close(fd)

    def close(self):
        super().close()
        os.close(self.master)


class ListenDoor:
    """The door waiting for one caller on the loopback (DOOR_COM1=listen:127.0.0.1:0, a free
    port, or a binding given). port is the one it announced on standard error."""

    ANNOUNCED = re.compile(rb"Waiting for a caller on 127\.0\.0\.1:(\d+)")

    def __init__(self, d, *args, binding="listen:127.0.0.1:0", com=1, env=None):
        e = {f"DOOR_COM{com}": binding, **(env or {})}
        self.proc = subprocess.Popen(door_argv(d, *args), cwd=d.path, env=door_env(e),
                                     stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.PIPE, start_new_session=True)
        self.errors = b""
        self.port = self._announced_port()

    def _announced_port(self, timeout=10.0):
        end = time.time() + timeout
        fd = self.proc.stderr.fileno()
        while time.time() < end:
            m = self.ANNOUNCED.search(self.errors)
            if m:
                return int(m.group(1))
            ready, _, _ = select.select([fd], [], [], 0.1)
            if ready:
                data = os.read(fd, 4096)
                if not data:
                    break
                self.errors += data
        raise AssertionError(f"the door announced no port; it said: {self.errors!r}")

    def wait_exit(self, timeout=15.0):
        return self.proc.wait(timeout)

    def close(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        self.proc.stderr.close()


def telnet(d, port, rows=25, cols=80):
    """A real telnet client in a tmux pane, connecting to the door on the loopback; the pane
    (see harness.Pane) is the caller's screen and keyboard."""
    env = {"TERM": "xterm-256color", "LANG": "C.UTF-8"}
    p = Pane(d.path, ["telnet", "127.0.0.1", str(port)], env, rows, cols)
    d.panes.append(p)
    return p
