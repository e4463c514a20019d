"""The Windows section of the sysop's guide followed to the letter under Wine, as the zip's own
copy of the guide prints it: the zip made from this build and extracted to C:\\ as Explorer's
"Extract All" does, then every command typed into a Command Prompt (Wine's cmd in a pane of 80
by 25) as the guide prints it: the folder named, the door directory made and filled, mfconfig
run there for a DOOR32.SYS BBS, a local game, and the trial with mftry and a telnet caller
(Debian's telnet client stands in for Windows'). Each command is looked for in the guide before
it is typed.

It uses drive C: of the build's own Wine prefix, and removes what it made there (C:\\moonflip,
C:\\moonflip-VERSION-win64, C:\\bbs) before and after."""
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import unittest
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from wine import ARCH, BUILD, PROGRAMS, WINE, skip_unless_built, wine_env  # noqa: E402

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import test_utilities as linux_utilities  # noqa: E402
from harness import SCREENS, Pane  # noqa: E402
from test_sysop_guide import printed  # noqa: E402

VARIANT = {"x86_64": "win64", "i686": "win32"}[ARCH]
PROMPT = "[guide]"  # the Command Prompt's own prompt, so that its end is known


def drive_c():
    """The folder that is drive C: in the build's Wine prefix, as the Wine wrapper names it."""
    with open(WINE) as f:
        prefix = re.search(r"^WINEPREFIX='([^']+)'", f.read(), re.M).group(1)
    return os.path.join(prefix, "drive_c")


class CommandPrompt:
    """Wine's cmd in a pane; each command typed is waited for until the prompt comes back."""

    def __init__(self, scratch):
        # Wine's cmd sets its prompt at its start; /k sets it after that, as a sysop's own
        # settings would.
        self.pane = Pane(scratch, [WINE, "cmd", "/k", "prompt", PROMPT + "$P$G"], wine_env(), 25, 80)

    def text(self):
        return self.pane.text()

    def last_line(self):
        rows = [r for r in self.text().split("\n") if r.strip()]
        return rows[-1].rstrip() if rows else ""

    def wait_prompt(self, timeout=60):
        end = time.time() + timeout
        while time.time() < end:
            line = self.last_line()
            if line.startswith(PROMPT) and line.endswith(">"):
                return line[len(PROMPT):-1]
            time.sleep(0.05)
        raise AssertionError("no prompt; screen:\n" + self.text())

    def start(self, command):
        """Types the command and waits until the pane shows it typed."""
        self.pane.keys(command)
        # The console breaks a long line in rows of its own: the end of the screen, blanks
        # and row ends left out, is the command as typed.
        typed = "".join(command.split())
        end = time.time() + 30
        while not "".join(self.text().split()).endswith(typed):
            if time.time() > end:
                raise AssertionError(f"{command!r} was not typed; screen:\n{self.text()}")
            time.sleep(0.05)
        self.pane.keys("Enter")

    def run(self, command, timeout=60):
        """Types the command; the screen once the prompt is back."""
        self.start(command)
        self.wait_prompt(timeout)
        return self.text()

    def close(self):
        self.pane.close()


def wait_port_free(port, timeout=60):
    """Waits until nothing else on this machine listens on the loopback port the guide names."""
    end = time.time() + timeout
    while True:
        try:
            with socket.create_server(("127.0.0.1", port)):
                return
        except OSError:
            if time.time() > end:
                raise AssertionError(f"127.0.0.1:{port} stays taken by another program")
            time.sleep(0.5)


class WindowsGuide(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.mkdtemp(prefix="moonflip-winguide-")
        self.panes = []
        self.c = None
        self.top = None

    def tearDown(self):
        for p in self.panes:
            p.close()
        if self.c:
            self.clean_drive_c()
        shutil.rmtree(self.scratch, ignore_errors=True)

    def clean_drive_c(self):
        for name in ("moonflip", self.top, "bbs"):
            if name:
                shutil.rmtree(os.path.join(self.c, name), ignore_errors=True)

    def make_zip(self):
        out = subprocess.run(["cpack", "-G", "ZIP", "-B", self.scratch], cwd=BUILD,
                             capture_output=True, text=True)
        self.assertEqual(out.returncode, 0, out.stdout + out.stderr)
        zips = [f for f in os.listdir(self.scratch) if f.endswith(".zip")]
        self.assertEqual(zips, [f"moonflip-3.0-{VARIANT}.zip"])
        return os.path.join(self.scratch, zips[0])

    def test_the_windows_section_followed_to_the_letter(self):
        path = self.make_zip()
        shell = CommandPrompt(self.scratch)
        self.panes.append(shell.pane)
        shell.wait_prompt(timeout=120)  # the prefix is there once cmd runs
        self.c = drive_c()
        self.top = f"moonflip-3.0-{VARIANT}"
        self.clean_drive_c()

        # Unpacking: the zip extracted to C:\, its one folder then named as the guide names it.
        with zipfile.ZipFile(path) as z:
            z.extractall(self.c)
        with open(os.path.join(self.c, self.top, "sysop-guide.txt"), encoding="utf-8",
                  newline="") as f:
            guide = f.read()
        self.assertEqual(guide.count("\r\n"), guide.count("\n"))
        guide = guide.replace("\r\n", "\n")
        self.assertEqual(re.findall(r"^## .*", guide, re.M)[0], "## 12. Windows")
        self.assertIn(f"one folder, `{self.top}`", guide)
        shell.run(printed(guide, rf"ren C:\{self.top} moonflip")[0])
        home = os.path.join(self.c, "moonflip")
        self.assertEqual(sorted(f for f in os.listdir(home) if f.endswith(".exe")),
                         sorted(f"{p}.exe" for p in PROGRAMS))

        # A door directory: made, filled from door\, and mfconfig run in it.
        door = os.path.join(self.c, "bbs", "doors", "moonflip")
        shell.run(printed(guide, r"mkdir C:\bbs\doors\moonflip")[0])
        shell.run(printed(guide, r"copy C:\moonflip\door\*.* C:\bbs\doors\moonflip")[0])
        self.assertEqual(sorted(os.listdir(door)), sorted(os.listdir(SCREENS)))
        shell.run(printed(guide, r"cd /d C:\bbs\doors\moonflip")[0])
        self.assertEqual(shell.wait_prompt(), r"C:\bbs\doors\moonflip")
        shell.start(printed(guide, r"C:\moonflip\mfconfig.exe")[0])
        linux_utilities.Mfconfig().configure(shell.pane, bbs_types=("10",))
        shell.pane.keys("x")
        shell.wait_prompt()
        with open(os.path.join(door, "MOONFLIP.CTL"), "rb") as f:
            self.assertIn(b"\r\nBBSTYPE DOOR32\r\n", f.read())

        # A local game at the keyboard, as the guide names it in its text.
        local = r"C:\moonflip\moonflip.exe /L"
        self.assertIn(f"`{local}` there plays a local game", guide)
        shell.start(local)
        shell.pane.wait_for("(or leave blank for Ann Lee):", timeout=60)
        shell.pane.keys("Enter")
        self.visit(shell.pane)
        shell.wait_prompt()

        # The trial: mftry waits on the guide's port, the caller calls it with telnet.
        trial = printed(guide, r"cd /d C:\bbs\doors\moonflip", r"C:\moonflip\mftry.exe")
        shell.run(trial[0])
        wait_port_free(2323)
        shell.start(trial[1])
        shell.pane.wait_for("Waiting for a caller on 127.0.0.1:2323", timeout=60)
        caller = Pane(self.scratch, printed(guide, "telnet 127.0.0.1 2323")[0].split(),
                      {"TERM": "xterm-256color", "LANG": "C.UTF-8"}, 25, 80)
        self.panes.append(caller)
        caller.wait_for("Would you like Instructions? (y/N)", timeout=60)
        shell.pane.wait_for("TRIAL CALLER", timeout=30)  # the local screen: the node's status row
        self.visit(caller)
        caller.wait_for("Connection closed by foreign host.", timeout=60)
        shell.wait_prompt()
        with open(os.path.join(door, "MOONFLIP.USR"), "rb") as f:
            self.assertIn(b"Trial Caller", f.read())

    def visit(self, pane):
        """A visit from the door's first question out through Q, each key typed alone."""
        pane.wait_for("Would you like Instructions? (y/N)", timeout=60)
        pane.keys("n")
        pane.wait_for("[P]lay Game, [S]cores, [I]nstructions, or [Q]uit:", timeout=30)
        pane.keys("q")
        pane.wait_for("Press [ANY KEY] to Continue:", timeout=30)
        pane.keys("x")


if __name__ == "__main__":
    skip_unless_built(*PROGRAMS)
    if shutil.which("telnet") is None or shutil.which("cpack") is None:
        print("SKIPPED: no telnet or cpack here")
        sys.exit(77)
    unittest.main()
