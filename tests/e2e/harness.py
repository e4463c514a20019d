"""Runs the built programs as a sysop would: in a tmux pane of 80 by 25 in a temporary door
directory, typing keys and reading the screen.

    with DoorDir() as d:                      # a fresh door directory with the shipped files
        p = d.run("moonflip", "/L")           # started in a pane
        p.wait_for("Local Logon")             # the screen shows this text
        p.keys("bob", "Enter")                # tmux key names, or literal text
        code = p.wait_exit()                  # the exit code
"""
import glob
import os
import re
import shlex
import shutil
import subprocess
import tempfile
import time
import uuid

BIN = os.environ.get("MOONFLIP_BIN", os.path.join(os.path.dirname(__file__), "../../build"))
SOURCE = os.environ.get("MOONFLIP_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "../.."))
SCREENS = os.path.join(SOURCE, "screens")
# A stopped clock for faketime: a date without "@" stands still, so every reading of the time
# of day gives this one and the status row's countdown always shows its first value (119:60
# for a caller with 120 minutes). The monotonic clock keeps running (see with_faketime).
FROZEN = "2027-01-05 10:00:00"


def with_faketime(argv, env, when):
    """The command line and environment that run argv under faketime's date `when` ("@DATE"
    starts a running clock there, FROZEN stops it). Only the calendar clock is faked: the
    key decoder's time-outs and the waits keep the real monotonic clock."""
    if not when:
        return argv, env
    env = {**env, "FAKETIME_DONT_FAKE_MONOTONIC": "1"}
    # The library itself rather than its wrapper: the wrapper keeps shared-memory files in
    # /dev/shm that a killed door leaves behind, and a later process id meeting them fails.
    library = glob.glob("/usr/lib/*/faketime/libfaketime.so.1")
    if library:
        return argv, {**env, "LD_PRELOAD": library[0], "FAKETIME": when}
    return ["faketime", "-f", when, *argv], env


def tmux(*args, check=True):
    return subprocess.run(["tmux", "-L", "moonflip-e2e", *args], check=check,
                          capture_output=True, text=True)


def wait_text(text, needle, timeout):
    """Waits until text(), a screen's text, holds needle; returns the screen then, or fails with
    the last one."""
    end = time.time() + timeout
    while time.time() < end:
        if needle in text():
            return text()
        time.sleep(0.05)
    raise AssertionError(f"{needle!r} did not appear; screen:\n{text()}")


def wait_row(p, row, pattern, timeout=10.0):
    """Waits until the pane's row (from 1) matches pattern; returns the row."""
    end = time.time() + timeout
    while time.time() < end:
        rows = p.screen()
        if len(rows) >= row and re.search(pattern, rows[row - 1]):
            return rows[row - 1]
        time.sleep(0.05)
    raise AssertionError(f"row {row} never matched {pattern!r}; screen:\n{p.text()}")


class Pane:
    def __init__(self, cwd, argv, env, rows, cols):
        self.name = "mf" + uuid.uuid4().hex[:10]
        self.status = os.path.join(cwd, ".exit-" + self.name)
        envs = " ".join(f"{k}={shlex.quote(v)}" for k, v in env.items())
        cmd = (f"cd {shlex.quote(cwd)} && env {envs} {' '.join(shlex.quote(a) for a in argv)}; "
               f"echo $? > {shlex.quote(self.status)}; sleep 600")
        tmux("new-session", "-d", "-s", self.name, "-x", str(cols), "-y", str(rows), cmd)
        tmux("set-option", "-t", self.name, "status", "off", check=False)

    def screen(self):
        """The pane's text, one string per row."""
        out = tmux("capture-pane", "-p", "-t", self.name, check=False).stdout
        return out.split("\n")

    def text(self):
        return "\n".join(self.screen())

    def wait_for(self, needle, timeout=10.0):
        # A pane's capture drops the blanks at the end of a row, so a prompt's are not looked for.
        return wait_text(self.text, needle.rstrip(" "), timeout)

    def wait_all(self, needles, timeout=15.0):
        """Waits until one capture of the screen shows every needle; returns that screen."""
        needles = [n.rstrip(" ") for n in needles]
        end = time.time() + timeout
        text = ""
        while time.time() < end:
            text = self.text()
            if all(n in text for n in needles):
                return text
            time.sleep(0.01)
        raise AssertionError(f"{needles!r} did not all appear; screen:\n{text}")

    def keys(self, *keys):
        """Sends tmux key names (Enter, Escape, Up, M-h) or literal text (a word of several
        characters that is no key name is sent literally)."""
        for k in keys:
            if len(k) == 1 or k in ("Enter", "Escape", "BSpace", "Up", "Down", "Left", "Right",
                                     "F1", "Home", "End") or k.startswith("M-") or k.startswith("C-"):
                tmux("send-keys", "-t", self.name, k)
            else:
                tmux("send-keys", "-t", self.name, "-l", "--", k)
            time.sleep(0.03)

    def cursor_shown(self):
        """True when the pane's cursor is visible."""
        out = tmux("display", "-p", "-t", self.name, "#{cursor_flag}", check=False)
        return out.stdout.strip() == "1"

    def exited(self):
        if not os.path.exists(self.status):
            return False
        with open(self.status) as f:
            return f.read().strip() != ""

    def wait_exit(self, timeout=15.0):
        end = time.time() + timeout
        while time.time() < end:
            if self.exited():
                with open(self.status) as f:
                    return int(f.read().strip())
            time.sleep(0.05)
        raise AssertionError(f"program did not end; screen:\n{self.text()}")

    def close(self):
        tmux("kill-session", "-t", self.name, check=False)


class DoorDir:
    """A temporary door directory; with shipped=True it holds a copy of the shipped files."""

    def __init__(self, shipped=True):
        self.path = tempfile.mkdtemp(prefix="moonflip-")
        self.panes = []
        if shipped and os.path.isdir(SCREENS):
            for f in os.listdir(SCREENS):
                shutil.copy(os.path.join(SCREENS, f), self.path)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        for p in self.panes:
            p.close()
        shutil.rmtree(self.path, ignore_errors=True)

    def file(self, name):
        return os.path.join(self.path, name)

    def write(self, name, data):
        with open(self.file(name), "wb") as f:
            f.write(data if isinstance(data, bytes) else data.encode("latin-1"))

    def read(self, name):
        with open(self.file(name), "rb") as f:
            return f.read()

    def _env(self, env):
        e = {"DOOR_PAUSE_SCALE": os.environ.get("DOOR_PAUSE_SCALE", "0"), "TERM": "xterm-256color",
             "LANG": "C.UTF-8"}
        e.update(env or {})
        return e

    def run(self, program, *args, env=None, rows=25, cols=80, faketime=None):
        """Starts the program in a pane; with faketime, under that date (see with_faketime)."""
        argv, e = with_faketime([os.path.join(BIN, program), *args], self._env(env), faketime)
        p = Pane(self.path, argv, e, rows, cols)
        self.panes.append(p)
        return p

    def run_then_stty(self, program, *args, env=None):
        """Runs the program in a pane; when it ends, the pane's terminal settings (stty -a) go to
        the file STTY.OUT of the door directory, and the exit code is the program's."""
        cmd = " ".join(shlex.quote(a) for a in [os.path.join(BIN, program), *args])
        script = f"{cmd}; code=$?; stty -a > STTY.OUT; exit $code"
        p = Pane(self.path, ["sh", "-c", script], self._env(env), 25, 80)
        self.panes.append(p)
        return p

    def terminal_was_restored(self):
        """True when STTY.OUT shows the terminal back in its normal (cooked, echoing) mode."""
        words = self.read("STTY.OUT").decode().split()
        return all(w in words for w in ("icanon", "echo", "isig", "icrnl", "opost"))
