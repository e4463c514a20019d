"""A visit killed at each of its flushes to disk and at each of its renames, one after another:
the next visit finds every data file whole (the old one or the new one) and no temporary, and
commits its own caller beside what was there. The kill comes from strace's fault injection, so
the door is the one that ships."""
import os
import shutil
import sys
import unittest
from concurrent.futures import ThreadPoolExecutor

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from commit_kills import kill_at_each_call  # noqa: E402
from harness import BIN, DoorDir, Pane  # noqa: E402
from moonflip_steps import (finish_game, lines, play_game, players, settings, start,  # noqa: E402
                            top_ten, wait_menu)

ENV = {"DOOR_PAUSE_SCALE": "0", "TERM": "xterm-256color", "LANG": "C.UTF-8"}
KILLED = 128 + 9


def killed_visit(d, call, n):
    """A whole visit (logon, a game, scores, quit) with the door killed at its nth call of that
    system call; returns the exit code (KILLED, or 0 when the visit has fewer such calls)."""
    argv = ["strace", "-f", "-o", "/dev/null", "-e", f"trace={call}",
            "-e", f"inject={call}:signal=KILL:when={n}", os.path.join(BIN, "moonflip"), "/L"]
    p = Pane(d.path, argv, ENV, 25, 80)
    d.panes.append(p)
    try:
        p.wait_for("Please enter your name below")
        p.keys("ann", "Enter")
        p.wait_for("Please enter your last name:")
        p.keys("lee", "Enter")
        p.wait_for("Would you like Instructions? (y/N):")
        p.keys("n")
        wait_menu(p)
        play_game(p, rounds=1)
        finish_game(p)
        p.keys("s")
        p.wait_for("Press [ANY KEY] to Continue:")
        p.keys("x")
        wait_menu(p)
        p.keys("q")
        p.wait_for("Press [ANY KEY] to Continue:")
        p.keys("x")
    except AssertionError:
        if not p.exited():
            raise
    return p.wait_exit(timeout=20)


def check_next_visit(test, d, label):
    """The next visit starts on what the killed one left, commits, and leaves whole files and
    no temporary."""
    p = start(d, "bob", "jones")
    p.keys("q")
    p.wait_for("Press [ANY KEY] to Continue:")
    p.keys("x")
    test.assertEqual(p.wait_exit(timeout=20), 0, label)
    test.assertEqual([n for n in os.listdir(d.path) if n.endswith(".tmp")], [], label)
    scores = top_ten(d)  # each parses whole: 20 lines, or fails
    table = players(d)
    test.assertIn("Bob Jones", [e[0] for e in scores], label)
    test.assertIn("Bob Jones", [e[0] for e in table], label)
    test.assertEqual(len(lines(d.read("MOONFLIP.TIM"))), 1, label)
    if os.path.exists(d.file("CHAMPION.DAT")):
        test.assertEqual(len(lines(d.read("CHAMPION.DAT"))), 2, label)


class Crash(unittest.TestCase):
    def kill_at_each(self, call):
        def one(n):
            with DoorDir() as d:
                d.write("MOONFLIP.CFG", settings(rounds=1))
                code = killed_visit(d, call, n)
                if code == 0:
                    return n, False
                self.assertEqual(code, KILLED, f"{call} {n}")
                check_next_visit(self, d, f"killed at {call} {n}")
                return n, True
        killed = []
        first = 1
        # Kill points in batches run side by side, until a visit has fewer calls than asked.
        while True:
            with ThreadPoolExecutor(max_workers=4) as pool:
                results = list(pool.map(one, range(first, first + 4)))
            killed += [n for n, was in results if was]
            if not all(was for _, was in results):
                break
            first += 4
        # The first start writes the month stamp and both tables, the scores and the farewell
        # commit again: several kill points each.
        print(f"\n{call}: the visit killed at each of its {len(killed)} calls", file=sys.stderr)
        # How many calls a visit makes depends on its cards (a new champion commits once more),
        # so a later kill point may find a visit that ended first; every visit that was killed
        # has been checked above.
        self.assertGreaterEqual(len(killed), 4, killed)
        self.assertEqual(killed[:4], [1, 2, 3, 4])

    def test_killed_at_each_flush(self):
        self.kill_at_each("fsync")

    def test_killed_at_each_rename(self):
        self.kill_at_each("rename")

    def test_killed_at_each_flush_of_the_lock_files_record(self):
        self.kill_at_each("fdatasync")

    def test_a_commit_of_several_files_killed_at_each_call(self):
        """A commit of several files is all or nothing: killed at each write, flush, rename and
        delete, the next holder finds every file old or every file new."""
        with DoorDir() as d:
            def fresh(path):
                for n in os.listdir(path):
                    if n.startswith(".MOONFLIP") or n.startswith(".CHAMPION") or \
                            n in ("MOONFLIP.DAT", "MOONFLIP.USR", "CHAMPION.DAT", "MOONFLIP.TIM",
                                  "MOONFLIP.LCK"):
                        os.remove(os.path.join(path, n))
            killed = kill_at_each_call(self, lambda k: [d.path], fresh)
            print(f"\ncommit of four files: killed at each of its {killed} calls", file=sys.stderr)


if __name__ == "__main__":
    if shutil.which("strace") is None:
        print("strace is not installed: skipped")
        sys.exit(0)
    unittest.main()
