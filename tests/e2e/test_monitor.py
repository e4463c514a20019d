"""The sysop at a headless node: a caller plays on a node started with no terminal (a session
of its own, the line an inherited socket), and mfmonitor lists the node, shows its local screen
in a tmux pane and gives the sysop's keys to it; who may connect; the shell key; a node killed
and started again."""
import os
import re
import signal
import socket
import stat
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from caller import (CONTROL, MENU, MENU_IN_STREAM, SETTINGS, Caller,  # noqa: E402
                    door_argv, door_env, dorinfo)
from harness import BIN, FROZEN, DoorDir, Pane, tmux, wait_row, with_faketime  # noqa: E402

INSTRUCTIONS = "Would you like Instructions? (y/N):"
ANY_KEY = "Press [ANY KEY] to Continue:"
STATUS_TITLE = "Moonflip! v3.0+ - Node 1"
RUN_DIR = ".moonflip-run"
NOBODY = 65534


class HeadlessNode(Caller):
    """The door as a BBS starts it for a caller on an inherited socket (DOOR_COM1=fd:N,utf8),
    in a session of its own with no terminal, under the stopped clock harness.FROZEN so that
    the status row's time stands still (clock None: the system's clock)."""

    def __init__(self, d, env=None, clock=FROZEN):
        super().__init__()
        mine, theirs = socket.socketpair()
        e = door_env({"DOOR_COM1": f"fd:{theirs.fileno()},utf8", **(env or {})})
        argv, e = with_faketime(door_argv(d), e, clock)
        self.proc = subprocess.Popen(argv, cwd=d.path, env=e, pass_fds=(theirs.fileno(),),
                                     stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.PIPE, start_new_session=True)
        theirs.close()
        self.sock = mine
        self.read_fd = self.write_fd = mine.fileno()

    def to_menu(self):
        self.wait_for(INSTRUCTIONS)
        self.send("n")
        self.wait_for(MENU_IN_STREAM, since=len(self.received))

    def quit(self):
        self.send("q")
        self.wait_for(ANY_KEY)
        self.send("x")
        return self.wait_exit()

    def errors(self):
        return self.proc.stderr.read().decode("utf-8", "replace")

    def close(self):
        super().close()
        self.sock.close()


def node_dir(d, **caller):
    """A door directory with the status row on and a DORINFO1.DEF caller on COM1."""
    d.write("MOONFLIP.CTL", CONTROL.replace("STATUS OFF", "STATUS ON"))
    d.write("MOONFLIP.CFG", SETTINGS)
    d.write("DORINFO1.DEF", dorinfo(**caller))


def mfmonitor(d, *args, user=None):
    """mfmonitor run in the door directory without a terminal: (exit code, stdout, stderr)."""
    argv = [os.path.join(BIN, "mfmonitor"), *args]
    if user is not None:
        argv = ["setpriv", f"--reuid={user}", f"--regid={user}", "--clear-groups", *argv]
    r = subprocess.run(argv, cwd=d.path, capture_output=True, text=True, timeout=30,
                       stdin=subprocess.DEVNULL, start_new_session=True)
    return r.returncode, r.stdout, r.stderr


def watch(d, node=1, env=None, user=None, rows=26):
    """mfmonitor attached to node in a tmux pane of 80 by 26 (or rows): the node's 25 rows and
    the monitor's own line below them."""
    argv = [os.path.join(BIN, "mfmonitor"), str(node)]
    if user is not None:
        argv = ["setpriv", f"--reuid={user}", f"--regid={user}", "--clear-groups", *argv]
    e = {"TERM": "xterm-256color", "LANG": "C.UTF-8", **(env or {})}
    p = Pane(d.path, argv, e, rows, 80)
    d.panes.append(p)
    return p


def callers_screen(d, c):
    """The caller's screen as a terminal shows what the caller received (a BBS caller's
    terminal clears on FF, so FF is given to the pane as a clear), in a pane of 80 by 25."""
    c._pump(0.3)
    d.write("CALLER.OUT", c.received.replace(b"\x0c", b"\x1b[2J\x1b[H"))
    p = Pane(d.path, ["sh", "-c", "cat CALLER.OUT; exec sleep 600"],
             {"TERM": "xterm-256color", "LANG": "C.UTF-8"}, 25, 80)
    d.panes.append(p)
    p.wait_for(MENU)
    time.sleep(0.3)
    return p.screen()


def pane_title(p):
    return tmux("display", "-p", "-t", p.name, "#{pane_title}", check=False).stdout.strip()


def listed(d):
    code, out, err = mfmonitor(d)
    assert code == 0, (code, out, err)
    return out


class Monitor(unittest.TestCase):
    def test_a_headless_node_is_listed_watched_given_keys_and_left_running(self):
        with DoorDir() as d:
            node_dir(d)
            c = HeadlessNode(d)
            try:
                c.to_menu()
                out = listed(d)
                self.assertRegex(out, r"(?m)^Node +Caller +Time left  Terminal$")
                self.assertRegex(out, r"(?m)^   1  MARY SMITH +45 min   UTF-8 \(forced\)$")
                sock = d.file(f"{RUN_DIR}/node1.sock")
                self.assertEqual(stat.S_IMODE(os.stat(d.file(RUN_DIR)).st_mode), 0o700)
                self.assertEqual(stat.S_IMODE(os.stat(sock).st_mode), 0o600)

                m = watch(d)
                status = wait_row(m, 25, "44:60")
                self.assertTrue(status.startswith("MARY SMITH "), status)
                self.assertIn(STATUS_TITLE, status)
                self.assertIn("Ctrl-] detaches", m.screen()[25])
                # The board as the caller sees it, row for row, above the status row.
                m.wait_for(MENU)
                self.assertEqual(m.screen()[:24], callers_screen(d, c)[:24])

                # ALT-C: a chat whose text reaches the caller; ESC ends it.
                since = len(c.received)
                m.keys("M-c")
                c.wait_for("Chat mode enabled. ESC exits.", since=since)
                m.keys("hello caller")
                c.wait_for("hello caller", since=since)
                m.wait_for("hello caller")
                m.keys("Escape")
                time.sleep(0.3)
                # The up arrow gives the caller two more minutes, in the status row and the list.
                m.keys("Up")
                wait_row(m, 25, "46:60")
                self.assertRegex(listed(d),
                                 r"(?m)^   1  MARY SMITH +47 min   UTF-8 \(forced\)$")
                # The chat has ended: the caller's key is the menu's again.
                since = len(c.received)
                c.send("p")
                c.wait_for("Enter Bet:", since=since)

                # Detaching leaves the game going.
                m.keys("C-]")
                self.assertEqual(m.wait_exit(), 0)
                self.assertIn("Detached from node 1; it goes on.", m.text())
                self.assertRegex(listed(d),
                                 r"(?m)^   1  MARY SMITH +47 min   UTF-8 \(forced\)$")
                since = len(c.received)
                c.send("10\r")
                c.wait_for("]eDraw:", since=since)

                # The caller leaving ends the node: gone from the list and from the directory.
                c.sock.shutdown(socket.SHUT_RDWR)
                self.assertEqual(c.wait_exit(), 0)
                self.assertEqual(listed(d), "No node is running in this door directory.\n")
                self.assertEqual(os.listdir(d.file(RUN_DIR)), [])
                self.assertEqual(c.errors(), "")
            finally:
                c.close()

    def test_the_status_row_is_current_when_a_monitor_attaches_and_ticks_every_second(self):
        # Nobody sees the row of a node without a terminal until a monitor attaches: then it
        # shows the time left as it is, and counts down a second at a time, none left out.
        with DoorDir() as d:
            node_dir(d)
            c = HeadlessNode(d, clock=None)
            try:
                c.to_menu()
                time.sleep(2.5)  # the menu's wait began, its first tick showed 44:60 or 44:59
                m = watch(d)
                shown = []
                end = time.time() + 4.5
                while time.time() < end:
                    rows = m.screen()
                    found = re.fullmatch(r"44:(\d+)", rows[24][69:].strip()) if len(rows) > 24 \
                        else None
                    if found and (not shown or shown[-1] != int(found.group(1))):
                        shown.append(int(found.group(1)))
                    time.sleep(0.05)
                self.assertTrue(shown, m.text())
                self.assertLessEqual(shown[0], 58, shown)  # not the row as it was left
                self.assertGreaterEqual(len(shown), 4, shown)
                self.assertEqual(shown, list(range(shown[0], shown[0] - len(shown), -1)))
                m.keys("C-]")
                self.assertEqual(m.wait_exit(), 0)
                self.assertEqual(c.quit(), 0)
            finally:
                c.close()

    def test_the_note_row_follows_the_terminals_size(self):
        # A terminal of 25 rows has no row for the note; made taller, it gets the note.
        with DoorDir() as d:
            node_dir(d)
            c = HeadlessNode(d)
            try:
                c.to_menu()
                m = watch(d, rows=25)
                m.wait_for(MENU)
                self.assertNotIn("Ctrl-] detaches", m.text())
                tmux("resize-window", "-t", m.name, "-x", "80", "-y", "26")
                wait_row(m, 26, "Ctrl-] detaches")
                m.keys("C-]")
                self.assertEqual(m.wait_exit(), 0)
                self.assertEqual(c.quit(), 0)
            finally:
                c.close()

    def test_the_shell_key_runs_the_sysops_shell_in_the_monitors_terminal(self):
        with DoorDir() as d:
            node_dir(d)
            c = HeadlessNode(d, env={"COMSPEC": "/bin/sh"})
            try:
                c.to_menu()
                m = watch(d, env={"COMSPEC": "/bin/sh", "PS1": "sysop$ "})
                m.wait_for(MENU)
                since = len(c.received)
                m.keys("M-d")
                c.wait_for("Sysop dropping to Dos, please stand-by....", since=since)
                m.wait_for("sysop$")
                self.assertIn("Node 1 waits while this shell runs", m.text())
                m.keys("echo shell-$((6*7))", "Enter")
                m.wait_for("shell-42")
                m.keys("exit", "Enter")
                # Back at the node's screen, which the shell's output never reached.
                m.wait_all([MENU, "Ctrl-] detaches", STATUS_TITLE])
                self.assertNotIn("shell-42", c.text())
                self.assertNotIn("sysop$", c.text())
                self.assertEqual(c.quit(), 0)
                self.assertEqual(m.wait_exit(), 0)
                self.assertIn("Node 1 has ended.", m.text())
            finally:
                c.close()

    def test_help_and_system_information_and_a_detach_from_the_help_screen(self):
        with DoorDir() as d:
            node_dir(d)
            c = HeadlessNode(d)
            try:
                c.to_menu()
                m = watch(d)
                m.wait_for(MENU)
                m.keys("M-i")
                m.wait_for("Current System Information")
                since = len(c.received)
                m.keys("M-h")
                c.wait_for("Sysop using system, please stand-by....", since=since)
                m.wait_all(["Gatekeeper Hot-Key Help Info", "ALT-D:  Drop To Dos",
                            "- Any key to continue -"])
                # The sysop goes while the help screen waits for a key: the node does not wait
                # for ever, and its caller plays on.
                m.keys("C-]")
                self.assertEqual(m.wait_exit(), 0)
                since = len(c.received)
                c.send("p")
                c.wait_for("Enter Bet:", since=since)
                self.assertEqual(c.proc.poll(), None)
                m = watch(d)
                m.wait_for("Enter Bet:")
                self.assertNotIn("Gatekeeper", m.text())
            finally:
                c.close()

    def test_another_user_is_refused_and_the_callers_bytes_are_no_sysop_keys(self):
        with DoorDir() as d:
            # A name with a title change for the sysop's terminal in it, as a BBS may have
            # taken it from a caller: the node shows its control codes as full stops.
            node_dir(d, first="MARY\x1b]2;caller-title\x07")
            c = HeadlessNode(d)
            try:
                c.to_menu()
                out = listed(d)
                self.assertRegex(out, r"(?m)^   1  MARY\.\]2;CALLER-TITLE\. SMITH +45 min"
                                 r"   UTF-8 \(forced\)$")
                self.assertNotIn("\x1b", out)
                m = watch(d)
                wait_row(m, 25, "44:60")
                self.assertIn("MARY.]2;CALLER-TITLE. SMITH", m.screen()[24])
                self.assertNotEqual(pane_title(m), "caller-title")
                # The caller sends what a terminal sends for ALT-C, ALT-D, ALT-H and the up
                # arrow, and a NUL with ALT-C's scan code: none of it is a sysop's key.
                c.send(b"\x1bc\x1bd\x1bh\x1b[A\x00\x2e")
                time.sleep(1.5)
                self.assertEqual(wait_row(m, 25, re.escape(STATUS_TITLE))[69:].strip(), "44:60")
                self.assertNotIn("Chat mode enabled", c.text())
                self.assertNotIn("stand-by", c.text())
                self.assertRegex(listed(d),
                                 r"(?m)^   1  MARY.* SMITH +45 min   UTF-8 \(forced\)$")

                if os.geteuid() != 0:
                    self.skipTest("another user needs root to switch to")
                # Another user cannot reach the run directory, which is the node user's alone...
                code, out, err = mfmonitor(d, user=NOBODY)
                self.assertEqual(code, 1)
                self.assertIn(".moonflip-run: Permission denied", err)
                # ...and where the directory and socket are opened up, the node itself refuses
                # the connection by its peer's user.
                os.chmod(d.path, 0o755)
                os.chmod(d.file(RUN_DIR), 0o755)
                os.chmod(d.file(f"{RUN_DIR}/node1.sock"), 0o777)
                code, out, err = mfmonitor(d, user=NOBODY)
                self.assertEqual(code, 0, err)
                self.assertIn("(refused: Only the node's own user or root may watch node 1.)",
                              out)
                self.assertNotIn("CALLER-TITLE", out)
                other = watch(d, user=NOBODY)
                self.assertEqual(other.wait_exit(), 1)
                self.assertIn("Node 1 refused: Only the node's own user or root may watch",
                              other.text())
                # The node's own monitor is still attached, and a second one of its user is
                # refused too.
                second = watch(d)
                self.assertEqual(second.wait_exit(), 1)
                self.assertIn("Node 1 refused: Node 1 is being watched by another monitor.",
                              second.text())
                m.keys("Up")
                wait_row(m, 25, "46:60")
                self.assertEqual(c.quit(), 0)
            finally:
                c.close()

    def test_a_killed_node_leaves_a_stale_socket_that_its_next_start_replaces(self):
        with DoorDir() as d:
            node_dir(d)
            d.write("MOONFLIP.CTL", d.read("MOONFLIP.CTL") + b"LOGFILE DOOR.LOG\r\n")
            first = HeadlessNode(d)
            try:
                first.to_menu()
                os.kill(first.proc.pid, signal.SIGKILL)
                first.proc.wait()
            finally:
                first.close()
            self.assertEqual(os.listdir(d.file(RUN_DIR)), ["node1.sock"])
            self.assertEqual(listed(d), "No node is running in this door directory.\n")
            code, _, err = mfmonitor(d, "1")
            self.assertEqual((code, err), (1, "Node 1 is not running in this door directory.\n"))

            again = HeadlessNode(d)
            try:
                again.to_menu()
                self.assertRegex(listed(d), r"(?m)^   1  MARY SMITH +45 min   UTF-8 \(forced\)$")
                # A second node of the same number while it runs offers no socket of its own,
                # says so on standard error and in the log, and its caller plays all the same;
                # the running node's stays, and once that one has ended the second offers its
                # own: the list never comes out empty while a node runs.
                twin = HeadlessNode(d)
                try:
                    twin.to_menu()
                    self.assertRegex(listed(d), r"(?m)^   1  MARY SMITH +45 min   UTF-8 \(forced\)$")
                    self.assertEqual(again.quit(), 0)
                    self.assertEqual(again.errors(), "")
                    self.assertRegex(listed(d), r"(?m)^   1  MARY SMITH +45 min   UTF-8 \(forced\)$")
                    self.assertEqual(os.listdir(d.file(RUN_DIR)), ["node1.sock"])
                    self.assertEqual(twin.quit(), 0)
                    note = ("No monitor for node 1: a running node of that number offers "
                            ".moonflip-run/node1.sock; this node offers its own once that one "
                            "has ended")
                    self.assertEqual(twin.errors(), note + "\n")
                    self.assertIn(" node 1 monitor: " + note + "\n", d.read("DOOR.LOG").decode())
                finally:
                    twin.close()
            finally:
                again.close()
            self.assertEqual(os.listdir(d.file(RUN_DIR)), [])


if __name__ == "__main__":
    unittest.main()
