"""The door under faults of its files and its setting: a lock it cannot take, files that are no
ordinary files, a writer killed before its rename, a file it may not replace, and no terminal at
all. Each ends soundly and says why."""
import os
import shutil
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import BIN, DoorDir, Pane  # noqa: E402
from moonflip_steps import lines, settings, start, top_ten, wait_menu  # noqa: E402

ENV = {"DOOR_PAUSE_SCALE": "0", "TERM": "xterm-256color", "LANG": "C.UTF-8"}
MOONFLIP = os.path.join(BIN, "moonflip")
NOBODY = 65534


def month_files(d):
    """The month's files as a running door leaves them, so that a visit resets nothing."""
    d.write("MOONFLIP.CFG", settings())
    d.write("MOONFLIP.TIM", f"{time.localtime().tm_mon}\r\n")
    d.write("MOONFLIP.DAT", "Ann Lee\r\n1500\r\n" + "\r\n0\r\n" * 9)
    d.write("MOONFLIP.USR", "")


def temporaries(d):
    return sorted(n for n in os.listdir(d.path) if n.endswith(".tmp"))


def log_on(p, first="bob", last="jones"):
    p.wait_for("Please enter your name below")
    p.keys(first, "Enter")
    p.wait_for("Please enter your last name:")
    p.keys(last, "Enter")


class Faults(unittest.TestCase):
    def test_a_lock_that_cannot_be_taken_stops_the_door_before_it_writes(self):
        with DoorDir() as d:
            d.write("MOONFLIP.CFG", settings())
            os.mkdir(d.file("MOONFLIP.LCK"))
            p = d.run("moonflip", "/L")
            log_on(p)
            self.assertEqual(p.wait_exit(), 5)
            screen = p.wait_all(["Runtime error 5 at standings.cpp:",
                                 "MOONFLIP.LCK: cannot be locked: Is a directory"])
            self.assertNotIn("Would you like Instructions?", screen)
            # The month check wrote nothing without its lock.
            self.assertFalse(os.path.exists(d.file("MOONFLIP.TIM")))

    def test_a_lock_file_of_another_user_stops_the_door(self):
        if os.geteuid() != 0:
            self.skipTest("needs root to run the door as another user")
        with DoorDir() as d:
            month_files(d)
            os.chmod(d.path, 0o777)
            # The lock file as a node of another user made it before: mode 0644.
            d.write("MOONFLIP.LCK", "")
            os.chmod(d.file("MOONFLIP.LCK"), 0o644)
            before = d.read("MOONFLIP.DAT")
            argv = ["setpriv", f"--reuid={NOBODY}", f"--regid={NOBODY}", "--clear-groups",
                    MOONFLIP, "/L"]
            p = Pane(d.path, argv, ENV, 25, 80)
            d.panes.append(p)
            log_on(p)
            self.assertEqual(p.wait_exit(), 5)
            p.wait_for("MOONFLIP.LCK: cannot be locked: Permission denied")
            self.assertEqual(d.read("MOONFLIP.DAT"), before)

    def test_the_lock_file_is_made_for_every_user(self):
        with DoorDir() as d:
            month_files(d)
            p = Pane(d.path, ["sh", "-c", f"umask 002; exec {MOONFLIP} /L"], ENV, 25, 80)
            d.panes.append(p)
            log_on(p)
            p.wait_for("Would you like Instructions? (y/N):")
            self.assertEqual(os.stat(d.file("MOONFLIP.LCK")).st_mode & 0o777, 0o664)

    def test_drop_and_settings_files_that_are_no_ordinary_files_are_refused(self):
        with DoorDir() as d:
            d.write("MOONFLIP.CTL", "SYSOPFIRST Ann\r\nSYSOPLAST Lee\r\nBBSTYPE DOORSYS\r\n")
            os.mkdir(d.file("node1"))
            os.mkfifo(d.file("node1/DOOR.SYS"))  # a FIFO nobody writes
            os.mkdir(d.file("node2"))
            os.symlink("/dev/zero", d.file("node2/DOOR.SYS"))  # a file that never ends
            for node in ("node1", "node2"):
                # A bound on memory, so that a door reading without end fails instead of
                # exhausting the machine.
                script = f"ulimit -v 1000000; exec {MOONFLIP} /P{node}"
                # Pauses at their length, so that the error stays up long enough to be read.
                p = Pane(d.path, ["sh", "-c", script], {**ENV, "DOOR_PAUSE_SCALE": "1"}, 25, 80)
                d.panes.append(p)
                p.wait_for("ERROR: Cannot load DOOR.SYS")
                self.assertEqual(p.wait_exit(), 0, node)

        with DoorDir() as d:
            # The game's settings file is a FIFO: a run-time error that names it.
            os.unlink(d.file("MOONFLIP.CFG"))
            os.mkfifo(d.file("MOONFLIP.CFG"))
            p = d.run("moonflip", "/L")
            log_on(p)
            self.assertEqual(p.wait_exit(), 5)
            p.wait_for("MOONFLIP.CFG: not an ordinary file")

    def test_a_file_that_cannot_be_replaced_is_named_and_kept(self):
        with DoorDir() as d:
            month_files(d)
            before = d.read("MOONFLIP.DAT")
            os.chmod(d.file("MOONFLIP.DAT"), 0o444)  # read-only, as DOS's attribute made it
            p = start(d, "bob", "jones")
            p.keys("s")
            self.assertEqual(p.wait_exit(), 5)
            screen = p.wait_all(["Runtime error 5 at ", "MOONFLIP.DAT: read-only file"])
            # The run-time error's own line stays as it was, the file's name on the next.
            rows = screen.split("\n")
            at = next(k for k, r in enumerate(rows) if r.startswith("Runtime error"))
            self.assertRegex(rows[at], r"^Runtime error 5 at [a-z]+\.cpp:\d+$")
            self.assertEqual(rows[at + 1], "MOONFLIP.DAT: read-only file")
            self.assertEqual(d.read("MOONFLIP.DAT"), before)

    def test_a_writer_killed_before_its_rename_leaves_no_temporary(self):
        if shutil.which("strace") is None:
            self.skipTest("strace is not installed")
        with DoorDir() as d:
            month_files(d)
            before = d.read("MOONFLIP.DAT")
            # The visit's first flush to disk is the scores' commit: killed there, its temporary
            # is written and not yet renamed.
            argv = ["strace", "-f", "-o", "/dev/null", "-e", "trace=fsync",
                    "-e", "inject=fsync:signal=KILL:when=1", MOONFLIP, "/L"]
            p = Pane(d.path, argv, ENV, 25, 80)
            d.panes.append(p)
            log_on(p)
            p.wait_for("Would you like Instructions? (y/N):")
            p.keys("n")
            wait_menu(p)
            p.keys("s")
            self.assertEqual(p.wait_exit(), 128 + 9)
            self.assertEqual(len(temporaries(d)), 1, os.listdir(d.path))
            self.assertEqual(d.read("MOONFLIP.DAT"), before)

            # The next visit's commit in the directory removes the dead writer's temporary.
            p = start(d, "cy", "north")
            p.keys("s")
            p.wait_for("Press [ANY KEY] to Continue:")
            self.assertEqual(temporaries(d), [])
            self.assertIn(("Cy North", 1000), top_ten(d))

    def test_no_terminal_and_no_caller_ends_at_once(self):
        with DoorDir() as d:
            d.write("MOONFLIP.CFG", settings())
            # No controlling terminal (a session of its own), nothing on standard input.
            proc = subprocess.Popen([MOONFLIP, "/L"], cwd=d.path, env=ENV,
                                    stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                    stderr=subprocess.PIPE, start_new_session=True)
            try:
                out, err = proc.communicate(timeout=10)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.communicate()
                self.fail("the door waited with no terminal and no caller")
            self.assertEqual(proc.returncode, 1)
            self.assertIn(b"No terminal to type on, and no caller: no key can come.", err)


if __name__ == "__main__":
    unittest.main()
