"""The sysop on ssh drops to the shell with ALT-D and the connection goes while the shell runs:
the door's terminal hangs up. The door must end as for a lost carrier (exit code 0, its exit
steps run, the log's "end: carrier lost") within a few seconds of the shell's end, whether the
hang-up signal reached it or not: an interactive shell takes the terminal's foreground, so the
kernel's SIGHUP goes to the shell and not to the door, and a door started under nohup ignores it.

Each door runs as a BBS's door script runs it: `sh -c 'moonflip ...; echo done'` on a
pseudo-terminal whose master side this test holds, as sshd does, and that is the session's
controlling terminal. Closing the master is the connection dropping. The script's shell dies of
the hang-up; this test is the door's subreaper, so it still gets the door's exit status."""
import ctypes
import fcntl
import os
import select
import shlex
import signal
import struct
import subprocess
import sys
import termios
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import BIN, SOURCE, DoorDir  # noqa: E402

PR_SET_CHILD_SUBREAPER = 36
PROMPT = b"Would you like Instructions?"
PS1 = "sysop-shell> "
DOOR_SYS = os.path.join(SOURCE, "tests", "data", "dropfiles", "doorsys", "crlf", "DOOR.SYS")
# A shell that ignores the hang-up, as a program the sysop runs from the shell may: the door
# gets the terminal back only when it ends, already hung up.
DEAF_SHELL = "#!/bin/sh\ntrap '' HUP\necho in-the-shell\nsleep 3\n"


def control_file(*lines):
    return "".join(line + "\r\n" for line in ("SYSOPFIRST Wren", "SYSOPLAST Halloway",
                                              "STATUS ON", "LOGFILE MOONFLIP.LOG", *lines))


def local_door_sys():
    """The test caller's DOOR.SYS with COM0: as its port: the BBS says the caller is local."""
    with open(DOOR_SYS, "rb") as f:
        lines = f.read().split(b"\r\n")
    return b"\r\n".join([b"COM0:", *lines[1:]])


def _controlling_terminal():
    fcntl.ioctl(0, termios.TIOCSCTTY, 0)


def children(pid):
    try:
        with open(f"/proc/{pid}/task/{pid}/children") as f:
            return [int(p) for p in f.read().split()]
    except FileNotFoundError:
        return []


class ScriptedDoor:
    """The door started by `sh -c 'PREFIX moonflip ARGS; echo done'` on a new pseudo-terminal."""

    def __init__(self, d, args, comspec, prefix=""):
        self.master, slave = os.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        door = " ".join(shlex.quote(a) for a in [os.path.join(BIN, "moonflip"), *args])
        env = {"PATH": os.environ["PATH"], "TERM": "xterm-256color", "LANG": "C.UTF-8",
               "DOOR_PAUSE_SCALE": "0", "COMSPEC": comspec, "HOME": d.path, "PS1": PS1}
        self.script = subprocess.Popen(["sh", "-c", f"{prefix}{door}; echo done"], cwd=d.path,
                                       env=env, stdin=slave, stdout=slave, stderr=slave,
                                       start_new_session=True, preexec_fn=_controlling_terminal)
        os.close(slave)
        self.seen = b""
        self.pid = self._door_pid()

    def _door_pid(self, timeout=10.0):
        end = time.time() + timeout
        while time.time() < end:
            found = children(self.script.pid)
            if found:
                return found[0]
            time.sleep(0.02)
        raise AssertionError("the script started no door")

    def wait_for(self, needle, timeout=10.0):
        end = time.time() + timeout
        while needle not in self.seen:
            left = end - time.time()
            if left <= 0:
                raise AssertionError(f"{needle!r} not seen; the terminal got: {self.seen[-600:]!r}")
            ready, _, _ = select.select([self.master], [], [], left)
            if ready:
                self.seen += os.read(self.master, 65536)

    def type(self, data):
        os.write(self.master, data)

    def hang_up(self):
        os.close(self.master)
        self.master = None

    def exit_status(self, timeout):
        """The door's exit status once it has ended, or None if it has not within timeout."""
        end = time.time() + timeout
        while time.time() < end:
            try:
                pid, status = os.waitpid(self.pid, os.WNOHANG)
                if pid == self.pid:
                    return status
            except ChildProcessError:  # still the script's child: its shell has not died yet
                if not os.path.exists(f"/proc/{self.pid}"):
                    raise AssertionError("the door ended before its script, which took its status")
            time.sleep(0.05)
        return None

    def close(self):
        if self.master is not None:
            os.close(self.master)
        for pid in [self.pid, *children(self.pid)]:
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        self.script.wait()
        # The door and its orphans came to this test: none is left behind as a zombie.
        while True:
            try:
                if os.waitpid(-1, os.WNOHANG)[0] == 0:
                    break
            except ChildProcessError:
                break


def interactive_shell(door):
    """The interactive /bin/sh: it answers a command typed at its prompt (typed sooner, while
    the terminal may still be in the door's raw mode, the line would never end)."""
    door.wait_for(PS1.encode())
    door.type(b"echo IN-THE-SHELL | tr A-Z a-z\r")
    door.wait_for(b"in-the-shell\r\n")


def deaf_shell(door):
    door.wait_for(b"in-the-shell")


def logon(door):
    door.wait_for(b"Local Logon")
    door.type(b"john smith\r")


class ShellHangup(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        libc = ctypes.CDLL(None, use_errno=True)
        if libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
            raise unittest.SkipTest("this system cannot make the test a subreaper")

    def test_the_door_ends_when_its_terminal_hangs_up_during_the_shell(self):
        cases = [
            # (what, command line, drop file, the shell, how it shows it runs, before the door)
            ("/L; the shell takes the terminal's foreground", ["/L"], None, "/bin/sh",
             interactive_shell, ""),
            ("a drop file's local caller; the same shell", ["/Pnode1"], local_door_sys(), "/bin/sh",
             interactive_shell, ""),
            ("/L under nohup; a shell that ignores the hang-up", ["/L"], None, "deaf",
             deaf_shell, "nohup "),
            ("/L; the signal comes during a shell that ignores it", ["/L"], None, "deaf",
             deaf_shell, ""),
        ]
        for what, args, drop_file, shell, in_shell, prefix in cases:
            with self.subTest(what), DoorDir() as d:
                if drop_file is None:
                    d.write("MOONFLIP.CTL", control_file("BBSTYPE LOCAL"))
                else:
                    # LOCALSHELL lets the sysop's shell key work for a drop file's local caller.
                    d.write("MOONFLIP.CTL", control_file("BBSTYPE DOORSYS", "LOCALSHELL ON"))
                    os.mkdir(d.file("node1"))
                    d.write("node1/DOOR.SYS", drop_file)
                if shell == "deaf":
                    shell = d.file("SHELL.SH")
                    d.write("SHELL.SH", DEAF_SHELL)
                    os.chmod(shell, 0o755)
                door = ScriptedDoor(d, args, shell, prefix)
                try:
                    if drop_file is None:
                        logon(door)
                    door.wait_for(PROMPT)
                    door.type(b"\x1bd")  # ALT-D, as a terminal sends ALT keys
                    in_shell(door)
                    door.hang_up()
                    # The deaf shell ends 3 s after it began; the rest is room for a loaded
                    # machine.
                    status = door.exit_status(10.0)
                    self.assertIsNotNone(status, "the door still runs with its terminal gone")
                    self.assertTrue(os.WIFEXITED(status), status)
                    self.assertEqual(os.WEXITSTATUS(status), 0)
                    log = d.read("MOONFLIP.LOG").decode("latin-1")
                    self.assertRegex(log, r"node 1 end: carrier lost\r?\n$")
                finally:
                    door.close()


if __name__ == "__main__":
    unittest.main()
