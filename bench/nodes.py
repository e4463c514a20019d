"""Door nodes for the benchmarks: door directories, a door with a remote caller on a socket, a
door at the sysop's keyboard in a tmux pane, and what /proc tells about a running door.

A remote node is started as a BBS starts one: a DORINFO1.DEF in the node's drop directory names
COM1, and DOOR_COM1=fd:N hands the door one end of a socket pair whose other end the bench holds
as the caller. Every door runs with DOOR_PAUSE_SCALE=0, in a session of its own and without a
controlling terminal, so no sysop's screen is drawn for it.
"""
import os
import re
import select
import shlex
import shutil
import signal
import socket
import subprocess
import time

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SCREENS = os.path.join(SOURCE, "screens")

# The endings of the prompts with which the door's screens end, as the caller receives them.
MENU = b"]uit: "
OFFER = b"Instructions? (y/N): "
CONTINUE = b"] to Continue:"
BET = b"Enter Bet: "
ROUND = b"]eDraw: "
BONUS = b" Points) (y/N):  "
MORE = b"Continue,Stop,Non-stop ? "
PROMPTS = {"menu": MENU, "offer": OFFER, "continue": CONTINUE, "bet": BET, "round": ROUND,
           "bonus": BONUS, "more": MORE}
# Colour and cursor sequences that may follow a prompt's text (the colour of what is typed).
TRAILING_SEQUENCES = re.compile(rb"(?:\x1b\[[0-9;?]*[@-~])+$")


def settings_text(bonus=500, per_day=65535, rounds=2, cost=50, start=30000):
    """MOONFLIP.CFG: a game count per day with no practical limit and points enough that a
    bet of 1 never runs out."""
    return f"{bonus}\r\n{per_day}\r\n{rounds}\r\n{cost}\r\n{start}\r\n"


def make_door_dir(path, remote=True, **settings):
    """A door directory made from the shipped files; for remote nodes the control file reads
    DORINFOn.DEF (BBSTYPE RBBS), as a BBS's node would; the shipped status line stays on."""
    os.makedirs(path, exist_ok=True)
    for name in os.listdir(SCREENS):
        shutil.copy(os.path.join(SCREENS, name), path)
    if remote:
        ctl = os.path.join(path, "MOONFLIP.CTL")
        with open(ctl, newline="") as f:
            text = f.read()
        with open(ctl, "w", newline="") as f:
            f.write(text.replace("BBSTYPE LOCAL", "BBSTYPE RBBS"))
    with open(os.path.join(path, "MOONFLIP.CFG"), "w", newline="") as f:
        f.write(settings_text(**settings))
    return path


def write_dorinfo(drop_dir, first="MARY", last="SMITH", graphics=2, minutes=120):
    """DORINFO1.DEF for a caller on COM1; graphics 2 is an ANSI caller (the .ANS screens)."""
    os.makedirs(drop_dir, exist_ok=True)
    lines = ["NIGHT OWL BBS", "ANN", "LEE", "COM1", "38400 BAUD,N,8,1", " 0", first, last,
             "Springfield, IL", str(graphics), "100", str(minutes), "-1"]
    with open(os.path.join(drop_dir, "DORINFO1.DEF"), "w", newline="") as f:
        f.write("\r\n".join(lines) + "\r\n")
    return drop_dir


_SECCOMP = []


def strace_wrapper(out, *options):
    """strace in front of a door, logging the calls that options select to the file out; with
    seccomp-bpf filtering where this strace has it, so that the calls not traced cost nothing."""
    if not _SECCOMP:
        probe = subprocess.run(["strace", "--seccomp-bpf", "-f", "-e", "trace=none", "true"],
                               capture_output=True)
        _SECCOMP.append(["--seccomp-bpf"] if probe.returncode == 0 else [])
    return ["strace", *_SECCOMP[0], "-f", "-qq", *options, "-o", out]


def door_env(extra=None):
    env = {k: v for k, v in os.environ.items() if not k.startswith("DOOR_COM")}
    env.update({"DOOR_PAUSE_SCALE": "0", "LANG": "C.UTF-8"})
    env.update(extra or {})
    return env


class Spawned:
    """A program started by posix_spawn in a session of its own, its standard input and output
    on /dev/null: much quicker to start than with subprocess, so that many doors start at once
    and the bench's own starting does not count in theirs."""

    def __init__(self, argv, cwd, env):
        null = [(os.POSIX_SPAWN_OPEN, fd, os.devnull, os.O_RDWR, 0) for fd in (0, 1, 2)]
        here = os.getcwd()
        os.chdir(cwd)  # posix_spawn has no working directory of its own before Python 3.13
        try:
            path = shutil.which(argv[0]) or argv[0]
            self.pid = os.posix_spawn(path, argv, env, file_actions=null, setsid=True)
        finally:
            os.chdir(here)
        self.returncode = None

    def poll(self):
        if self.returncode is None:
            pid, code = os.waitpid(self.pid, os.WNOHANG)
            if pid == self.pid:
                self.returncode = os.waitstatus_to_exitcode(code)
        return self.returncode

    def wait(self, timeout):
        end = time.perf_counter() + timeout
        while self.poll() is None:
            if time.perf_counter() > end:
                raise subprocess.TimeoutExpired(str(self.pid), timeout)
            time.sleep(0.01)
        return self.returncode

    def kill(self):
        if self.poll() is None:
            os.kill(self.pid, signal.SIGKILL)


class RemoteNode:
    """A door whose caller is the bench, on a socket pair (DOOR_COM1=fd:N). wrapper runs in
    front of the door (strace). received keeps what the caller was sent (only its last bytes
    with keep_all False, for many nodes). options follow the binding (",cp437"); answer is the
    column the caller's terminal reports when the door asks for the cursor's position (None:
    the terminal never answers)."""

    def __init__(self, binary, door_dir, drop_dir, wrapper=(), keep_all=True, options="",
                 answer=None):
        self.sock, theirs = socket.socketpair()
        self.door_fd = theirs.fileno()
        self.report_column = answer
        env = door_env({"DOOR_COM1": f"fd:{self.door_fd}{options}"})
        self.keep_all = keep_all
        self.received = b""
        os.set_inheritable(self.door_fd, True)  # for the door alone: no other child runs now
        self.t_exec = time.perf_counter()
        try:
            self.proc = Spawned([*wrapper, binary, "/P" + drop_dir], door_dir, env)
        finally:
            os.set_inheritable(self.door_fd, False)
        theirs.close()
        self.sock.setblocking(False)
        self.gone = False

    @property
    def pid(self):
        return self.proc.pid

    def take(self):
        """Takes what is waiting on the socket; the time it was taken, or None for nothing."""
        try:
            data = self.sock.recv(65536)
        except BlockingIOError:
            return None
        except OSError:
            data = b""
        if not data:
            self.gone = True
            return None
        if self.report_column is not None and b"\x1b[6n" in data:
            self.sock.sendall(b"\x1b[1;%dR" % self.report_column)
            self.report_column = None
        self.received = self.received + data if self.keep_all else (self.received + data)[-64:]
        return time.perf_counter()

    def ends_with(self, since=0):
        """The name of the prompt that what arrived after byte since ends with, or None."""
        tail = self.received[since:] if self.keep_all else self.received
        tail = TRAILING_SEQUENCES.sub(b"", tail)
        for name, prompt in PROMPTS.items():
            if tail.endswith(prompt):
                return name
        return None

    def answer(self, key, quiet=0.03, timeout=15.0):
        """Sends key and takes the answer until it ends with a prompt and the line has then been
        quiet for quiet seconds. Returns (prompt name, seconds from the key leaving the caller's
        socket to the last byte of the answer arriving there; the quiet time is not in it)."""
        since = len(self.received)
        t_sent = time.perf_counter()
        self.sock.sendall(key)
        return self.wait_prompt(since, t_sent, quiet, timeout)

    def wait_prompt(self, since=0, t_from=None, quiet=0.03, timeout=15.0):
        t_from = self.t_exec if t_from is None else t_from
        deadline = time.perf_counter() + timeout
        t_last = None
        while True:
            ending = self.ends_with(since) if t_last is not None else None
            wait = quiet if ending else max(0.0, deadline - time.perf_counter())
            ready, _, _ = select.select([self.sock], [], [], wait)
            if not ready:
                if ending:
                    return ending, t_last - t_from
                raise RuntimeError(f"no prompt from the door in {timeout} s; it sent "
                                   f"{self.received[since:][-300:]!r}")
            t = self.take()
            if t is None and self.gone:
                raise RuntimeError(f"the door closed the line; it sent "
                                   f"{self.received[since:][-300:]!r}")
            if t is not None:
                t_last = t

    def close(self, timeout=20.0):
        """Hangs up: the door sees its carrier drop and ends; killed if it has not in time."""
        self.sock.close()
        try:
            self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait(10)


class Tmux:
    """A tmux server of the bench's own, for doors at the sysop's keyboard."""

    def __init__(self):
        self.socket = f"mfbench-{os.getpid()}"

    def run(self, *args, check=True):
        return subprocess.run(["tmux", "-L", self.socket, *args], check=check,
                              capture_output=True, text=True).stdout

    def kill(self):
        self.run("kill-server", check=False)


class LocalNode:
    """moonflip /L in a tmux pane of 80 by 25: the sysop logs on with his own name and declines
    the instructions, which leaves the door at the main menu."""

    def __init__(self, tmux, binary, door_dir, name):
        self.tmux = tmux
        self.name = name
        env = " ".join(f"{k}={shlex.quote(v)}" for k, v in
                       {"DOOR_PAUSE_SCALE": "0", "LANG": "C.UTF-8"}.items())
        command = f"cd {shlex.quote(door_dir)} && exec env {env} {shlex.quote(binary)} /L"
        tmux.run("new-session", "-d", "-s", name, "-x", "80", "-y", "25", command)
        self.pid = int(tmux.run("display-message", "-p", "-t", name, "#{pane_pid}").strip())

    def screen(self):
        return self.tmux.run("capture-pane", "-p", "-t", self.name, check=False)

    def wait_for(self, text, timeout=15.0):
        end = time.time() + timeout
        while time.time() < end:
            if text in self.screen():
                return
            time.sleep(0.05)
        raise RuntimeError(f"{text!r} never showed on the sysop's screen:\n{self.screen()}")

    def keys(self, *keys):
        self.tmux.run("send-keys", "-t", self.name, *keys)

    def to_menu(self):
        self.wait_for("Please enter your name below")
        self.keys("Enter")
        self.wait_for("(y/N):")
        self.keys("n")
        self.wait_for("or [Q]uit:")


def cpu_ns(pid):
    """CPU time the process has used, user and system, in nanoseconds."""
    try:
        with open(f"/proc/{pid}/schedstat") as f:
            return int(f.read().split()[0])
    except (OSError, ValueError, IndexError):
        with open(f"/proc/{pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) * 10**9 // os.sysconf("SC_CLK_TCK")


def status(pid):
    """The numbers of /proc/PID/status that the bench reads: VmRSS and VmHWM in KiB, and the
    voluntary and involuntary context switches."""
    out = {}
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            key, _, value = line.partition(":")
            if key in ("VmRSS", "VmHWM", "voluntary_ctxt_switches",
                       "nonvoluntary_ctxt_switches"):
                out[key] = int(value.split()[0])
    return out


def pss_kb(pid):
    """The process's proportional share of its resident pages (shared pages divided among the
    processes that map them), in KiB."""
    try:
        with open(f"/proc/{pid}/smaps_rollup") as f:
            for line in f:
                if line.startswith("Pss:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return None
