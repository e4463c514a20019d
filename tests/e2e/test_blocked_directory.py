"""A door directory whose standings were changed by hand, without the lock: the next commit is
refused with run-time error 100 and a line that names the file, says it was changed without the
lock and names the one step that frees it; mfconfig --seal (refused while a node runs here) takes
the files as they are, the next visit keeps the hand-made change, and the next hand-made change
is refused again."""
import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import BIN, DoorDir  # noqa: E402
from moonflip_steps import FREE, settings, start, top_ten  # noqa: E402


def visit(d, first, last):
    p = start(d, first, last)
    p.keys("q")
    p.wait_for("Press [ANY KEY] to Continue:")
    p.keys("x")
    return p, p.wait_exit(timeout=30)


def seal(d):
    return subprocess.run([os.path.join(BIN, "mfconfig"), "--seal"], cwd=d.path,
                          capture_output=True, text=True, timeout=60)


def change_by_hand(d, name, score):
    """A score put into the top ten with an editor: the file rewritten, the lock not taken."""
    text = d.read("MOONFLIP.DAT").decode()
    d.write("MOONFLIP.DAT", text.replace(FREE.decode() + "\r\n0\r\n", f"{name}\r\n{score}\r\n", 1))


class BlockedDirectory(unittest.TestCase):
    def refused(self, d):
        p = start(d, "cy", "low", menu=False)
        p.keys("n")
        self.assertEqual(p.wait_exit(timeout=30), 100, p.text())
        screen = " ".join("".join(r.ljust(80) for r in p.text().split("\n")).split())
        for text in ("Runtime error 100 at ",
                     "MOONFLIP.DAT: this file was changed without the lock (by hand, or by a node "
                     "whose share keeps its locks to one machine)",
                     'no node runs, "mfconfig --seal" takes the files as they are'):
            self.assertIn(text, screen)

    def test_a_hand_made_change_is_refused_until_sealed(self):
        with DoorDir() as d:
            d.write("MOONFLIP.CFG", settings(rounds=1))
            _, code = visit(d, "ann", "lee")
            self.assertEqual(code, 0)

            change_by_hand(d, "Hand Made", 777)
            self.refused(d)

            # Not while a node runs in the directory.
            p = start(d, "bob", "jones", menu=False)
            r = seal(d)
            self.assertEqual(r.returncode, 1, r.stdout + r.stderr)
            self.assertIn("a node runs in this directory", r.stderr)
            p.keys("n")  # that node's visit meets the change too
            self.assertEqual(p.wait_exit(timeout=30), 100, p.text())

            r = seal(d)
            self.assertEqual(r.returncode, 0, r.stderr)
            self.assertIn("sealed as they are", r.stdout)
            _, code = visit(d, "dee", "ray")
            self.assertEqual(code, 0)
            names = [e[0] for e in top_ten(d)]
            self.assertIn("Hand Made", names)
            self.assertIn("Dee Ray", names)

            change_by_hand(d, "Second Hand", 555)
            self.refused(d)


if __name__ == "__main__":
    unittest.main()
