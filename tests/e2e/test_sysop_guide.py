"""The sysop's guide and the door's manual page followed to the letter, as root on this machine:
the package built from this tree installed with apt, the guide's user made, its door directory
set up, mfconfig and the door run as that user, a trial caller with telnet watched with
mfmonitor, the ready door directory of the package used, kept on an upgrade and deleted on a
purge. Every command typed into the shell is looked for, as it is typed, in the guide or the
page first, so that what they print is what runs.

It changes the machine: it runs only as root, and only where nothing of it is there already
(no moonflip package, no /srv/bbs/doors/moonflip, no /var/games/moonflip); otherwise it is
skipped. It removes the package, the directories it made and the user bbs when it made them.
"""
import grp
import os
import pwd
import re
import shutil
import socket
import stat
import subprocess
import sys
import tempfile
import time
import unittest
import uuid

sys.path.insert(0, os.path.dirname(__file__))
from harness import BIN, SOURCE, wait_text  # noqa: E402

GUIDE = os.path.join(SOURCE, "docs", "sysop-guide.md")
DOOR_DIR = "/srv/bbs/doors/moonflip"
READY_DIR = "/var/games/moonflip"
ROOT_PATH = "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin"
SKIP = 77


def guide_text():
    with open(GUIDE, encoding="utf-8") as f:
        return f.read()


def tmux(*args, check=True):
    return subprocess.run(["tmux", "-L", "moonflip-guide", *args], check=check,
                          capture_output=True, text=True)


class Shell:
    """An interactive bash of root's in a tmux pane of 80 by 25, with root's own search path
    (no /usr/games) and a UTF-8 terminal, as a sysop's login would have. Each prompt appends
    the last command's exit code to a file, so the test knows when a command has ended."""

    def __init__(self, cwd, scratch):
        self.name = "guide" + uuid.uuid4().hex[:8]
        self.codes = os.path.join(scratch, self.name + ".codes")
        open(self.codes, "w").close()
        # The prompt is the shell's own, not exported: the door's user's shell has its own.
        rc = os.path.join(scratch, self.name + ".rc")
        with open(rc, "w") as f:
            f.write(f"PS1='# '\nPROMPT_COMMAND='echo $? >> {self.codes}'\n")
        command = (f"cd {cwd} && exec env -i HOME=/root PATH={ROOT_PATH} TERM=xterm-256color "
                   f"LANG=C.UTF-8 bash --rcfile {rc} --noprofile")
        tmux("new-session", "-d", "-s", self.name, "-x", "80", "-y", "25", command)
        tmux("set-option", "-t", self.name, "status", "off", check=False)
        self.wait_prompts(1)

    def prompts(self):
        with open(self.codes) as f:
            return f.read().split()

    def wait_prompts(self, count, timeout=60.0):
        end = time.time() + timeout
        while time.time() < end:
            codes = self.prompts()
            if len(codes) >= count:
                return int(codes[count - 1])
            time.sleep(0.05)
        raise AssertionError(f"the shell gave no prompt; screen:\n{self.text()}")

    def text(self):
        return tmux("capture-pane", "-p", "-t", self.name, check=False).stdout

    def type(self, line):
        tmux("send-keys", "-t", self.name, "-l", "--", line)
        tmux("send-keys", "-t", self.name, "Enter")

    def keys(self, *keys):
        for k in keys:
            tmux("send-keys", "-t", self.name, k)
            time.sleep(0.05)

    def start(self, *lines):
        """Types a command (its lines, for one continued with a backslash) without waiting."""
        self.before = len(self.prompts())
        for line in lines:
            self.type(line)

    def finish(self, timeout=60.0):
        """Waits for the prompt after the command started last; its exit code."""
        return self.wait_prompts(self.before + 1, timeout)

    def run(self, *lines, timeout=60.0):
        self.start(*lines)
        return self.finish(timeout)

    def wait_for(self, needle, timeout=20.0):
        return wait_text(self.text, needle, timeout)

    def wait_last_line(self, line, timeout=20.0):
        """Waits until the last line with text on the screen is this one (a prompt)."""
        end = time.time() + timeout
        while time.time() < end:
            rows = [r for r in self.text().splitlines() if r.strip()]
            if rows and rows[-1].strip() == line:
                return
            time.sleep(0.05)
        raise AssertionError(f"no {line!r} at the end; screen:\n{self.text()}")

    def close(self):
        tmux("kill-session", "-t", self.name, check=False)


def printed(text, *lines):
    """The command's lines as the guide or page prints them: whole lines of one block."""
    block = "\n".join(lines)
    pattern = r"(^|\n) *" + r"\n *".join(re.escape(line.strip()) for line in lines) + r"( *#.*)?\n"
    assert re.search(pattern, text), f"not printed as typed:\n{block}"
    return lines


def remove_user_bbs():
    """Ends what the test left running as bbs (a door of a failed step), then the user and its
    group."""
    pids = subprocess.run(["ps", "-u", "bbs", "-o", "pid="], capture_output=True, text=True)
    for pid in pids.stdout.split():
        try:
            os.kill(int(pid), 9)
        except ProcessLookupError:
            pass
    time.sleep(0.5)
    subprocess.run(["deluser", "--system", "bbs"], capture_output=True)
    subprocess.run(["delgroup", "--system", "bbs"], capture_output=True)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def exists(path):
    return os.path.lexists(path)


class SysopGuide(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.mkdtemp(prefix="moonflip-guide-")
        cls.made = []  # what to undo, last first
        cls.shells = []

    @classmethod
    def tearDownClass(cls):
        for shell in cls.shells:
            shell.close()
        tmux("kill-server", check=False)
        for undo in reversed(cls.made):
            if callable(undo):
                undo()
            else:
                subprocess.run(undo, capture_output=True)
        shutil.rmtree(cls.scratch, ignore_errors=True)

    def shell(self, cwd):
        s = Shell(cwd, self.scratch)
        self.shells.append(s)
        return s

    def make_package(self):
        out = os.path.join(self.scratch, "out")
        result = subprocess.run(["cpack", "-G", "DEB", "-B", out], cwd=BIN, capture_output=True,
                                text=True)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        debs = [f for f in os.listdir(out) if f.endswith(".deb")]
        self.assertEqual(debs, ["moonflip_3.0_amd64.deb"])
        shutil.copy(os.path.join(out, debs[0]), self.scratch)

    def test_the_guide_and_the_page_followed_to_the_letter(self):
        guide = guide_text()
        made_user = False
        srv_before = [p for p in ("/srv/bbs/doors", "/srv/bbs") if exists(p)]

        self.make_package()
        sh = self.shell(self.scratch)

        # 1. Install: apt from the package file, in the directory that holds it.
        self.made.append(["dpkg", "--purge", "moonflip"])
        self.assertEqual(sh.run(*printed(guide, "apt install ./moonflip_3.0_amd64.deb"),
                                timeout=180), 0, sh.text())
        for prog in ("moonflip", "mfconfig", "mfconvert", "mfmonitor"):
            self.assertTrue(os.access(f"/usr/games/{prog}", os.X_OK), prog)
        # The ready door directory, made by the package's installation.
        info = os.stat(READY_DIR)
        self.assertEqual((stat.S_IMODE(info.st_mode), info.st_uid, grp.getgrgid(info.st_gid).gr_name),
                         (0o2775, 0, "games"))
        self.assertEqual(sorted(os.listdir(READY_DIR)), sorted(os.listdir("/usr/share/moonflip")))
        ctl = os.stat(os.path.join(READY_DIR, "MOONFLIP.CTL"))
        self.assertEqual((stat.S_IMODE(ctl.st_mode), grp.getgrgid(ctl.st_gid).gr_name),
                         (0o664, "games"))

        # The manual page's example, as man shows it, typed line by line.
        page = subprocess.run(["man", "-P", "cat", "/usr/share/man/man6/moonflip.6.gz"],
                              env={"MANWIDTH": "80", "PATH": ROOT_PATH}, capture_output=True,
                              text=True).stdout
        example = page[page.index("\nEXAMPLE\n"):page.index("\nSEE ALSO\n")].splitlines()
        commands = [line.strip() for line in example if line.startswith(" " * 10)]
        self.assertEqual(commands[-1], f"cd {DOOR_DIR} && /usr/games/moonflip /M")
        if "/srv/bbs" not in srv_before:
            self.made.append(["rm", "-rf", "/srv/bbs"])
        elif "/srv/bbs/doors" not in srv_before:
            self.made.append(["rm", "-rf", "/srv/bbs/doors"])
        else:
            self.made.append(["rm", "-rf", DOOR_DIR])
        for command in commands[:-1]:
            self.assertEqual(sh.run(command), 0, sh.text())
        sh.start(commands[-1])
        self.play_maintenance_visit(sh)
        self.assertEqual(sh.finish(), 0)
        self.assertTrue(os.path.getsize(os.path.join(DOOR_DIR, "MOONFLIP.USR")) > 0)
        self.assertEqual(sh.run("cd"), 0)

        # 2. The user, made before it is used; then the door directory as that user's.
        try:
            pwd.getpwnam("bbs")
        except KeyError:
            made_user = True
        if made_user:
            self.made.append(remove_user_bbs)
        self.assertEqual(sh.run(*printed(guide, "adduser --system --group bbs")), 0, sh.text())
        for command in ("mkdir -p /srv/bbs/doors/moonflip",
                        "cp /usr/share/moonflip/* /srv/bbs/doors/moonflip/",
                        "chown -R bbs: /srv/bbs/doors/moonflip"):
            self.assertEqual(sh.run(*printed(guide, command)), 0, sh.text())
        bbs = pwd.getpwnam("bbs")
        self.assertTrue(all(os.stat(os.path.join(DOOR_DIR, f)).st_uid == bbs.pw_uid
                            for f in os.listdir(DOOR_DIR)))

        sh.start(*printed(guide, "su -P -s /bin/sh bbs -c 'cd /srv/bbs/doors/moonflip && "
                                 "/usr/games/mfconfig'"))
        sh.wait_for("Moonflip Configuration/Utility Program")
        sh.keys("q")
        self.assertEqual(sh.finish(), 0, sh.text())

        # A data file removed by hand, with the lock file emptied after it as the guide asks,
        # so that the door makes it again as its own user.
        usr = os.path.join(DOOR_DIR, "MOONFLIP.USR")
        os.remove(usr)
        open(os.path.join(DOOR_DIR, "MOONFLIP.LCK"), "w").close()
        sh.start(*printed(guide, "su -P -s /bin/sh bbs -c 'cd /srv/bbs/doors/moonflip && "
                                 "/usr/games/moonflip /M'"))
        self.play_maintenance_visit(sh)
        self.assertEqual(sh.finish(), 0, sh.text())
        self.assertEqual(os.stat(usr).st_uid, bbs.pw_uid)  # the door ran as bbs

        # 5. Trying it with telnet, as the door's user, the caller in a UTF-8 terminal; 9. the
        # node watched with mfmonitor meanwhile.
        sh.start(*printed(guide, "su -P -s /bin/sh bbs"))
        sh.wait_last_line("$")
        sh.type(printed(guide, "cd /srv/bbs/doors/moonflip")[0])
        trial = printed(guide,
                        "printf '%s\\n' 'MOONLIT DECK' WREN HALLOWAY COM1 '38400 BAUD,N,8,1' "
                        "' 0' ANN LEE \\",
                        "    SPRINGFIELD 2 100 60 > DORINFO1.DEF")
        for line in trial:
            sh.type(line)
        sh.type(printed(guide, "DOOR_COM1=listen:127.0.0.1:2323 /usr/games/moonflip /S")[0])
        sh.wait_for("Waiting for a caller on 127.0.0.1:2323")
        self.assertEqual(os.stat(os.path.join(DOOR_DIR, "DORINFO1.DEF")).st_uid, bbs.pw_uid)

        caller = self.shell(self.scratch)
        caller.start(*printed(guide, "telnet 127.0.0.1 2323"))
        caller.wait_for("Would you like Instructions? (y/N)")
        caller.keys("n")
        screen = caller.wait_for("[P]lay Game, [S]cores, [I]nstructions, or [Q]uit:")
        # The door's code page 437 reached the UTF-8 terminal as UTF-8: box lines, no bytes
        # of the PC's own characters.
        self.assertRegex(screen, "[\u2500-\u257f\u2580-\u259f]")
        sh.wait_for("[P]lay Game, [S]cores, [I]nstructions, or [Q]uit:")

        watcher = self.shell(DOOR_DIR)
        self.assertEqual(watcher.run(*printed(guide, "cd /srv/bbs/doors/moonflip")), 0)
        self.assertEqual(watcher.run(*printed(guide, "su -P -s /bin/sh bbs -c /usr/games/mfmonitor")),
                         0, watcher.text())
        self.assertRegex(watcher.text(), r"\n +1  ANN LEE +\d+ min")
        watcher.start(*printed(guide, "su -P -s /bin/sh bbs -c '/usr/games/mfmonitor 1'"))
        watcher.wait_for("[P]lay Game, [S]cores, [I]nstructions, or [Q]uit:")
        watcher.keys("C-]")
        self.assertEqual(watcher.finish(), 0, watcher.text())

        caller.keys("q")
        caller.wait_for("Press [ANY KEY] to Continue:")
        caller.keys("x")
        self.assertEqual(caller.finish(), 0)
        self.assertIn("Connection closed by foreign host.", caller.text())
        sh.wait_last_line("$")
        self.assertIn("`exit` leaves the door's user's shell", guide)
        sh.type("exit")
        self.assertEqual(sh.finish(), 0, sh.text())

        self.sample_door_entries(guide, sh)

        # The ready door directory for the group games.
        self.assertEqual(sh.run(*printed(guide, "adduser bbs games")), 0, sh.text())
        sh.start(*printed(guide, "su -P -s /bin/sh bbs -c 'umask 002 && cd /var/games/moonflip && "
                                 "/usr/games/mfconfig'"))
        sh.wait_for("Moonflip Configuration/Utility Program")
        sh.keys("q")
        self.assertEqual(sh.finish(), 0, sh.text())
        sh.start(*printed(guide, "su -P -s /bin/sh bbs -c 'umask 002 && cd /var/games/moonflip && "
                                 "/usr/games/moonflip /M'"))
        self.play_maintenance_visit(sh)
        self.assertEqual(sh.finish(), 0, sh.text())
        for name in ("MOONFLIP.USR", "MOONFLIP.DAT"):
            info = os.stat(os.path.join(READY_DIR, name))
            self.assertEqual((info.st_uid, grp.getgrgid(info.st_gid).gr_name,
                              stat.S_IMODE(info.st_mode) & 0o060), (bbs.pw_uid, "games", 0o060),
                             name)

        # An upgrade keeps what the sysop and the callers made there, and brings back only a
        # shipped file that is missing.
        ctl_path = os.path.join(READY_DIR, "MOONFLIP.CTL")
        with open(ctl_path, "ab") as f:
            f.write(b"MAXTIME 30\r\n")
        kept = {name: read(os.path.join(READY_DIR, name))
                for name in ("MOONFLIP.CTL", "MOONFLIP.USR", "MOONFLIP.DAT")}
        os.remove(os.path.join(READY_DIR, "MFHIGH.ASC"))
        upgrade = subprocess.run(["dpkg", "-i", os.path.join(self.scratch, "moonflip_3.0_amd64.deb")],
                                 capture_output=True, text=True)
        self.assertEqual(upgrade.returncode, 0, upgrade.stderr)
        for name, data in kept.items():
            self.assertEqual(read(os.path.join(READY_DIR, name)), data, name)
        self.assertEqual(read(os.path.join(READY_DIR, "MFHIGH.ASC")),
                         read("/usr/share/moonflip/MFHIGH.ASC"))

        # Removing keeps the directory; purging deletes it.
        self.assertEqual(subprocess.run(["dpkg", "--remove", "moonflip"],
                                        capture_output=True).returncode, 0)
        self.assertTrue(os.path.isfile(os.path.join(READY_DIR, "MOONFLIP.USR")))
        self.assertEqual(subprocess.run(["dpkg", "--purge", "moonflip"],
                                        capture_output=True).returncode, 0)
        self.assertFalse(exists(READY_DIR))

    def sample_door_entries(self, guide, sh):
        """The script of the sample door entries, saved as the guide says, started as a BBS
        would start it for node 1 (as bbs, on a terminal of its own) with each hand-over."""
        start = guide.index("save it as `/srv/bbs/doors/moonflip/door.sh`:")
        script_lines = []
        for line in guide[start:].splitlines()[1:]:
            if script_lines and not line.startswith("    "):
                break
            if line.startswith("    "):
                script_lines.append(line[4:])
        script = "\n".join(script_lines) + "\n"
        self.assertTrue(script.startswith("#!/bin/sh\n"), script)
        # The BBS writes DORINFO1.DEF (the trial's stays), so the control file names that type.
        ctl = os.path.join(DOOR_DIR, "MOONFLIP.CTL")
        with open(ctl, "rb") as f:
            settings = f.read()
        self.assertIn(b"BBSTYPE LOCAL\r\n", settings)
        with open(ctl, "wb") as f:
            f.write(settings.replace(b"BBSTYPE LOCAL\r\n", b"BBSTYPE RBBS\r\n"))
        path = os.path.join(DOOR_DIR, "door.sh")
        with open(path, "w") as f:
            f.write(script)
        self.assertEqual(sh.run(*printed(guide, "chmod 755 /srv/bbs/doors/moonflip/door.sh")), 0)
        bbs_starts = f"su -P -s /bin/sh bbs -c '{path} 1 {DOOR_DIR}'"
        plain_exec = printed(guide, 'exec /usr/games/moonflip /N"$1" /P"$2"')[0]

        def with_exec(line):
            with open(path, "w") as f:
                f.write(script.replace(plain_exec, line))

        # The caller on the door's own terminal, in a UTF-8 terminal: the pane is the caller's.
        with_exec(printed(guide, 'exec /usr/games/moonflip /N"$1" /P"$2" /Cstdio')[0])
        sh.start(bbs_starts)
        sh.wait_for("Would you like Instructions? (y/N)")
        sh.keys("n")
        screen = sh.wait_for("[P]lay Game, [S]cores, [I]nstructions, or [Q]uit:")
        self.assertRegex(screen, "[\u2500-\u257f\u2580-\u259f]")
        sh.keys("q")
        sh.wait_for("Press [ANY KEY] to Continue:")
        sh.keys("x")
        self.assertEqual(sh.finish(), 0, sh.text())

        # A connect-back port: node 1's on 5001, where the BBS waits for the door.
        with_exec(printed(guide, 'exec env DOOR_COM1=tcp:127.0.0.1:$((5000 + $1)) '
                                 '/usr/games/moonflip /N"$1" /P"$2"')[0])
        listener = socket.create_server(("127.0.0.1", 5001))
        listener.settimeout(20)
        sh.start(bbs_starts)
        conn, _ = listener.accept()
        listener.close()
        conn.settimeout(20)
        received = b""

        def until(text):
            # What the caller reads, without the colour and cursor controls between the words.
            nonlocal received
            while text not in re.sub(rb"\x1b\[[0-9;]*[A-Za-z]", b"", received):
                try:
                    data = conn.recv(4096)
                except TimeoutError:
                    data = b""
                self.assertTrue(data, f"{text!r} never came; received {received[-300:]!r}")
                received += data

        with conn:
            self.visit_over(conn, until)
        self.assertEqual(sh.finish(), 0, sh.text())
        self.assertIn(b"Ann Lee", received)  # her standing in the top ten

    def visit_over(self, conn, until):
        until(b"Would you like Instructions? (y/N)")
        conn.sendall(b"n")
        until(b"]uit: ")  # the menu's prompt, whose key letters are written in afterwards
        conn.sendall(b"q")
        until(b"Press [ANY KEY] to Continue:")
        conn.sendall(b"x")
        while conn.recv(4096):
            pass

    def play_maintenance_visit(self, sh):
        """SYSTEM MAINT's visit, from the door's first question out through Q."""
        sh.wait_for("Would you like Instructions? (y/N):")
        sh.keys("n")
        sh.wait_for("[P]lay Game, [S]cores, [I]nstructions, or [Q]uit:")
        sh.keys("q")
        sh.wait_for("Press [ANY KEY] to Continue:")
        sh.keys("x")


def blocked():
    """Why this machine cannot be used, or None."""
    if os.geteuid() != 0:
        return "not root"
    if subprocess.run(["dpkg", "-s", "moonflip"], capture_output=True).returncode == 0:
        return "the moonflip package is installed"
    for path in (DOOR_DIR, READY_DIR):
        if exists(path):
            return f"{path} exists"
    for tool in ("apt", "adduser", "telnet", "tmux", "cpack", "man"):
        if shutil.which(tool) is None and not os.path.exists(f"/usr/sbin/{tool}"):
            return f"no {tool}"
    return None


if __name__ == "__main__":
    reason = blocked()
    if reason:
        print(f"skipped: {reason}")
        sys.exit(SKIP)
    unittest.main()
