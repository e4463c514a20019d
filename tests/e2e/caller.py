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

The door with its local screen: the LocalScreen kinds run the door in a tmux pane, which is its
controlling terminal and so the sysop's screen (pane), with the caller on pipes
(LocalScreenPipes), an inherited socket or a connection the door makes (LocalScreenSocket), a
real telnet client on the trial listener (LocalScreenTelnet, which gives the door the terminal's
name term) or a serial terminal program on a
socat pseudo-terminal pair (LocalScreenSerial). A client program runs on a pseudo-terminal that
the test holds, so that what it shows is the bytes the caller received. Everything the door
draws on the sysop's screen is recorded (sysop_output), and when it ends the pane's terminal
settings are kept (pane_modes).
"""
import fcntl
import os
import re
import select
import shlex
import signal
import socket
import struct
import subprocess
import termios
import time
import tty

from harness import BIN, Pane, tmux, with_faketime

CONTROL = "SYSOPFIRST Ann\r\nSYSOPLAST Lee\r\nBBSTYPE RBBS\r\nSTATUS OFF\r\n"
SETTINGS = "500\r\n3\r\n5\r\n50\r\n1000\r\n"
# The main menu's prompt as a screen shows it, and a piece of it that the byte stream holds
# whole (the letters in brackets are drawn afterwards, in another colour).
MENU = "[P]lay Game, [S]cores, [I]nstructions, or [Q]uit:"
MENU_IN_STREAM = "]lay Game, [ ]cores, [ ]nstructions, or ["

SEQUENCE = re.compile(rb"\x1b\[[0-9;?]*[@-~]")


def dorinfo(com=1, first="MARY", last="SMITH", speed=19200, graphics=1, minutes=45):
    """A DORINFO1.DEF for a caller on COM port com (graphics 1: plain text; 2 and more: ANSI
    colour, as the file counts one level below the door's own)."""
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


INSTRUCTIONS = "Would you like Instructions? (y/N):"
ANY_KEY = "Press [ANY KEY] to Continue:"


def visit(c):
    """From the start to the end with Q: no instructions, the menu, Q, the scores, a key;
    returns the door's exit code."""
    c.wait_for(INSTRUCTIONS)
    c.send("n")
    c.wait_for(MENU_IN_STREAM, since=len(c.received))
    c.send("q")
    c.wait_for(ANY_KEY)
    c.send("x")
    return c.wait_exit()


def leave_from_menu(c, any_key=ANY_KEY, timeout=15.0):
    """Q at the menu, then a key at the scores' prompt that follows it; the door's exit code."""
    mark = len(c.received)
    c.send("q")
    c.wait_for(any_key, since=mark)
    c.send("x")
    return c.wait_exit(timeout=timeout)


def begin_game(c, bet=True):
    """P at the menu and a bet of 10: a game begun (a day's game counted, a bet placed), the
    card prompt on the caller's screen; with bet False, only to the bet's prompt."""
    mark = len(c.received)
    c.send("p")
    c.wait_for("Enter Bet:", since=mark)
    if not bet:
        return
    mark = len(c.received)
    c.send("10\r")
    c.wait_for("]eDraw:", since=mark)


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


def ended_on_pipes(d, *args, env=None):
    """The door started on pipes (PipeCaller) and waited for to its end: its exit code, what the
    caller received and what it wrote on standard error; after a start-up error, 0, nothing and
    the error."""
    c = PipeCaller(d, *args, env=env)
    try:
        return c.wait_exit(), c.received, c.errors()
    finally:
        c.close()


class SocketCaller(Caller):
    """The caller on a socket: kind "fd" hands the door one end of a socket pair as an
    inherited descriptor (DOOR_COMn=fd:N), kind "tcp" has the door connect to the test's
    listener on the loopback (DOOR_COMn=tcp:127.0.0.1:PORT). options ("," and more) follow the
    binding. send_buffer (kind "fd") sets the door's end's SO_SNDBUF, so that the kernel holds
    little for a caller who reads slowly; kernel_holds is then the size the kernel reports."""

    def __init__(self, d, *args, kind="fd", options="", com=1, env=None, send_buffer=None):
        super().__init__()
        out = {"stdin": subprocess.DEVNULL, "stdout": subprocess.DEVNULL,
               "stderr": subprocess.PIPE, "start_new_session": True, "cwd": d.path}
        if kind == "fd":
            mine, theirs = socket.socketpair()
            if send_buffer is not None:
                theirs.setsockopt(socket.SOL_SOCKET, socket.SO_SNDBUF, send_buffer)
                self.kernel_holds = theirs.getsockopt(socket.SOL_SOCKET, socket.SO_SNDBUF)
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


PTY_SAID = re.compile(rb"PTY is (\S+)")


def pty_pair(timeout=10.0):
    """socat joining two pseudo-terminals in raw mode: the process and the two devices' paths."""
    socat = subprocess.Popen(["socat", "-d", "-d", "pty,raw,echo=0", "pty,raw,echo=0"],
                             stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                             stderr=subprocess.PIPE)
    said = b""
    end = time.time() + timeout
    fd = socat.stderr.fileno()
    while time.time() < end:
        found = PTY_SAID.findall(said)
        if len(found) == 2 and b"starting data transfer" in said:
            return socat, found
        ready, _, _ = select.select([fd], [], [], 0.1)
        if ready:
            data = os.read(fd, 4096)
            if not data:
                break
            said += data
    socat.kill()
    socat.wait()
    socat.stderr.close()
    raise AssertionError(f"socat made no pseudo-terminal pair: {said!r}")


class SerialCaller(Caller):
    """The caller on a serial device: socat joins two pseudo-terminals, the door opens one as
    DOOR_COMn=tty:PATH and the test holds the other, in raw mode, as the caller's modem."""

    def __init__(self, d, *args, options="", com=1, env=None):
        super().__init__()
        self.socat, paths = pty_pair()
        self.device = paths[0].decode()
        self.modem = os.open(paths[1], os.O_RDWR | os.O_NOCTTY)
        tty.setraw(self.modem)
        self.found = self.device_modes()  # the device's settings before the door
        e = {f"DOOR_COM{com}": f"tty:{self.device}{options}", **(env or {})}
        self.proc = subprocess.Popen(door_argv(d, *args), cwd=d.path, env=door_env(e),
                                     stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.PIPE, start_new_session=True)
        self.read_fd = self.write_fd = self.modem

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

    def hang_up(self):
        """The caller's side of the terminal closes: the door's terminal hangs up."""
        os.close(self.master)
        self.master = self.read_fd = self.write_fd = None

    def close(self):
        super().close()
        if self.master is not None:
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


def descendants(pid):
    """The processes below pid, children first."""
    found, todo = [], [pid]
    while todo:
        parent = todo.pop(0)
        try:
            with open(f"/proc/{parent}/task/{parent}/children") as f:
                children = [int(c) for c in f.read().split()]
        except OSError:
            children = []
        found += children
        todo += children
    return found


class PaneProcess:
    """The door running in a pane, seen as a process: its id, whether it ended and with what
    code (the pane's shell writes it down), and when."""

    stdin = stdout = stderr = None
    DOOR = os.path.realpath(os.path.join(BIN, "moonflip"))

    def __init__(self, pane):
        self.pane = pane
        self.returncode = None

    def poll(self):
        if self.returncode is None and self.pane.exited():
            with open(self.pane.status) as f:
                self.returncode = int(f.read().strip())
        return self.returncode

    def wait(self, timeout=15.0):
        end = time.time() + timeout
        while self.poll() is None:
            if time.time() > end:
                raise AssertionError("the door did not end; its screen:\n" + self.pane.text())
            time.sleep(0.01)
        return self.returncode

    def ended_at(self):
        """When the door ended, by the clock of time.time()."""
        return os.stat(self.pane.status).st_mtime

    def pid(self):
        """The door's process id: the pane's descendant that runs the door's program."""
        out = tmux("display", "-p", "-t", self.pane.name, "#{pane_pid}", check=False).stdout
        for pid in descendants(int(out.strip() or 0)):
            try:
                if os.path.realpath(f"/proc/{pid}/exe") == self.DOOR:
                    return pid
            except OSError:
                pass
        raise AssertionError("the door's process is not in its pane")

    def kill(self):
        try:
            os.kill(self.pid(), signal.SIGKILL)
        except (AssertionError, ProcessLookupError):
            pass


class LocalScreenCaller(Caller):
    """A caller of a door that runs in a tmux pane of 80 by 25, the sysop's screen. start is
    where the door's bytes begin in what the caller received (after a client's own banner)."""

    start = 0
    utf8 = telnet = False

    def _start_door(self, d, env, redirect="", before="", faketime=None):
        """Runs the door in a pane (under faketime's date when given, see
        harness.with_faketime): the shell does `before`, then runs the door with the
        redirections, then keeps the terminal's settings (stty -a) in the file .pane-modes."""
        self.dir = d
        script = (f'{before}"$0" "$@" {redirect}; code=$?; stty -a > .pane-modes; '
                  'exit $code')
        e = {"DOOR_PAUSE_SCALE": os.environ.get("DOOR_PAUSE_SCALE", "0"),
             "TERM": "xterm-256color", "LANG": "C.UTF-8", **env}
        argv, e = with_faketime(door_argv(d), e, faketime)
        self.pane = Pane(d.path, ["bash", "-c", script, *argv], e, 25, 80)
        d.panes.append(self.pane)
        self.recording = d.file(".sysop-output")
        tmux("pipe-pane", "-t", self.pane.name, "-o", f"cat >> {shlex.quote(self.recording)}")
        self.proc = PaneProcess(self.pane)

    def sysop_output(self):
        """Every byte the door has written to the sysop's terminal since the pane was made."""
        try:
            with open(self.recording, "rb") as f:
                return f.read()
        except FileNotFoundError:
            return b""

    def pane_modes(self):
        """The words of stty -a for the pane's terminal once the door had ended."""
        with open(self.dir.file(".pane-modes")) as f:
            return f.read().split()

    def pane_restored(self):
        """True when the pane's terminal is back in its normal (cooked, echoing) mode."""
        words = self.pane_modes()
        return all(w in words for w in ("icanon", "echo", "isig", "icrnl", "opost"))

    def close(self):
        if self.proc is not None and self.proc.poll() is None:
            self.proc.kill()
        for fd in {self.read_fd, self.write_fd} - {None}:
            try:
                os.close(fd)
            except OSError:
                pass


class LocalScreenPipes(LocalScreenCaller):
    """The door's standard input and output are pipes (named pipes in the door directory,
    DOOR_COM1=stdio); the test holds their other ends."""

    def __init__(self, d, env=None, faketime=None):
        super().__init__()
        line_in, line_out = d.file(".line-in"), d.file(".line-out")
        os.mkfifo(line_in)
        os.mkfifo(line_out)
        # Read and write, so that neither open waits for the door's end.
        self.write_fd = os.open(line_in, os.O_RDWR)
        self.read_fd = os.open(line_out, os.O_RDWR)
        self._start_door(d, {"DOOR_COM1": "stdio", **(env or {})},
                         redirect=f"<{shlex.quote(line_in)} >{shlex.quote(line_out)}",
                         faketime=faketime)

    def hang_up(self):
        """The caller's side closes: the door reads the end of its input."""
        os.close(self.write_fd)
        self.write_fd = None


class LocalScreenSocket(LocalScreenCaller):
    """The caller on a TCP connection on the loopback to the test's listener: kind "fd" has the
    pane's shell connect and the door inherit the socket as descriptor 5 (DOOR_COM1=fd:5), kind
    "tcp" has the door connect itself (DOOR_COM1=tcp:127.0.0.1:PORT). options follow."""

    def __init__(self, d, kind="fd", options="", env=None, faketime=None):
        super().__init__()
        self.utf8 = ",utf8" in options
        self.telnet = ",telnet" in options
        listener = socket.socket()
        listener.bind(("127.0.0.1", 0))
        listener.listen(1)
        listener.settimeout(10)
        port = listener.getsockname()[1]
        if kind == "fd":
            before = f"exec 5<>/dev/tcp/127.0.0.1/{port} || exit 111; "
            binding = f"fd:5{options}"
        else:
            before, binding = "", f"tcp:127.0.0.1:{port}{options}"
        self._start_door(d, {"DOOR_COM1": binding, **(env or {})}, before=before,
                         faketime=faketime)
        try:
            self.sock, _ = listener.accept()
        finally:
            listener.close()
        self.read_fd = self.write_fd = self.sock.fileno()

    def hang_up(self):
        self.sock.close()
        self.read_fd = self.write_fd = None

    def close(self):
        self.read_fd = self.write_fd = None
        super().close()
        self.sock.close()


def client_on_pty(argv, env, cols=80, rows=25):
    """Starts a client program on a new pseudo-terminal of cols by rows (80 by 25) that is its
    controlling terminal; returns the process and the master side."""
    master, slave = os.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", rows, cols, 0, 0))
    proc = subprocess.Popen(argv, stdin=slave, stdout=slave, stderr=slave, env=env,
                            start_new_session=True, preexec_fn=_make_controlling_terminal)
    os.close(slave)
    return proc, master


class LocalScreenTelnet(LocalScreenCaller):
    """The door on its trial listener (DOOR_COM1=listen:127.0.0.1:0 and options; telnet is on
    there), and Debian's telnet client connecting to it; the caller receives what the client
    shows, after its own three lines of connecting."""

    BANNER_END = b"Escape character is '^]'.\r\n"

    def __init__(self, d, options=",utf8", env=None, term="ansi", cols=80, rows=25):
        super().__init__()
        self.utf8 = ",utf8" in options
        said = d.file(".door-stderr")
        self._start_door(d, {"DOOR_COM1": "listen:127.0.0.1:0" + options, **(env or {})},
                         redirect=f"2>{shlex.quote(said)}")
        port = self._announced_port(said)
        self.client, self.read_fd = client_on_pty(
            ["telnet", "127.0.0.1", str(port)],
            {"PATH": os.environ["PATH"], "HOME": d.path, "TERM": term}, cols, rows)
        self.write_fd = self.read_fd
        try:
            self.wait_for("Escape character is")
        except BaseException:
            self.client.kill()
            self.client.wait()
            raise
        self.start = self.received.index(self.BANNER_END) + len(self.BANNER_END)

    def _announced_port(self, path, timeout=10.0):
        end = time.time() + timeout
        text = b""
        while time.time() < end:
            try:
                with open(path, "rb") as f:
                    text = f.read()
            except FileNotFoundError:  # the pane's shell has not made it yet
                pass
            m = ListenDoor.ANNOUNCED.search(text)
            if m:
                return int(m.group(1))
            time.sleep(0.02)
        raise AssertionError(f"the door announced no port; it said: {text!r}")

    def hang_up(self):
        """The caller's program is killed."""
        self.client.kill()
        self.client.wait()

    def close(self):
        super().close()
        if self.client.poll() is None:
            self.client.kill()
        self.client.wait()


class LocalScreenSerial(LocalScreenCaller):
    """The door on a serial device (DOOR_COM1=tty:PATH), one end of a socat pseudo-terminal
    pair; on the other end Debian's serial terminal program tio, muted so that it shows only
    what comes over the line."""

    def __init__(self, d, options="", env=None):
        super().__init__()
        self.utf8 = ",utf8" in options
        self.socat, (device, modem) = pty_pair()
        self.device = device.decode()
        self.client = None
        try:
            # The program is on its end of the line before the door says anything.
            self.client, self.read_fd = client_on_pty(
                ["tio", "--mute", modem.decode()],
                {"PATH": os.environ["PATH"], "HOME": d.path, "TERM": "ansi"})
            self.write_fd = self.read_fd
            self._wait_open(self.client.pid, modem.decode())
            self.found = self.device_modes()  # the door's device's settings before the door
            self._start_door(d, {"DOOR_COM1": f"tty:{self.device}{options}", **(env or {})})
        except BaseException:
            self._end_programs()
            raise

    device_modes = SerialCaller.device_modes

    @staticmethod
    def _wait_open(pid, path, timeout=10.0):
        end = time.time() + timeout
        while time.time() < end:
            try:
                if any(os.readlink(f"/proc/{pid}/fd/{fd}") == path
                       for fd in os.listdir(f"/proc/{pid}/fd")):
                    return
            except OSError:
                pass
            time.sleep(0.01)
        raise AssertionError(f"the serial terminal program never opened {path}")

    def hang_up(self):
        """The line hangs up: socat goes, and with it both ends of the pair."""
        self.socat.kill()
        self.socat.wait()

    def _end_programs(self):
        for proc in (self.client, self.socat):
            if proc is None:
                continue
            if proc.poll() is None:
                proc.kill()
            proc.wait()
        self.socat.stderr.close()

    def close(self):
        super().close()
        self._end_programs()
