"""A door directory on a share whose locks stay on the machine that takes them: sshfs (Debian's,
over an sshd of the test's own on loopback) mounted twice, as by two machines. Every node refuses
at start-up, before it writes anything, with run-time error 5 and a line that names the share and
the guide; with ONEMACHINE in the control file, a node plays through one mount and commits."""
import os
import shutil
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import BIN, SCREENS, Pane  # noqa: E402
from moonflip_steps import players, settings, start, top_ten  # noqa: E402
from sshfs import SshfsShare, missing  # noqa: E402
from test_shared_volume import VolumeDoorDir  # noqa: E402

ENV = {"DOOR_PAUSE_SCALE": "0", "TERM": "xterm-256color", "LANG": "C.UTF-8"}
DATA = ("MOONFLIP.TIM", "MOONFLIP.USR", "MOONFLIP.DAT", "CHAMPION.DAT")


class UnsharedLocks(unittest.TestCase):
    def setUp(self):
        why = missing()
        if why:
            self.fail(why)

    def test_sshfs_mounted_twice_is_refused_unless_one_machine(self):
        with SshfsShare() as s:
            for f in os.listdir(SCREENS):
                shutil.copy(os.path.join(SCREENS, f), s.served)
            with open(os.path.join(s.served, "MOONFLIP.CFG"), "w") as f:
                f.write(settings(rounds=1))
            ctl = os.path.join(s.served, "MOONFLIP.CTL")
            with open(ctl, "rb") as f:
                control = f.read()
            for k, m in enumerate(s.mounts):
                with VolumeDoorDir(m, False) as d:
                    p = Pane(d.path, [os.path.join(BIN, "moonflip"), str(k + 1), "/L"], ENV,
                             25, 80)
                    d.panes.append(p)
                    p.wait_for("Please enter your name below")
                    p.keys("bob", "Enter")
                    p.wait_for("Please enter your last name:")
                    p.keys("jones", "Enter")
                    self.assertEqual(p.wait_exit(timeout=30), 5, p.text())
                    # The long line as it wraps at the screen's 80 columns, read as one.
                    screen = " ".join("".join(r.ljust(80) for r in p.text().split("\n")).split())
                    for text in ("Runtime error 5 at datafiles.cpp:",
                                 "MOONFLIP.LCK: cannot be locked: the door directory's share "
                                 "fuse.sshfs keeps every lock on the machine that takes it",
                                 "put ONEMACHINE in MOONFLIP.CTL",
                                 '"Nodes on several machines" in the sysop\'s guide'):
                        self.assertIn(text, screen)
                    self.assertNotIn("Would you like Instructions?", screen)
                    self.assertEqual([f for f in DATA if os.path.exists(d.file(f))], [])

            # The sysop's word that one machine alone uses the directory, written through that
            # machine's mount (its client keeps what it read a moment ago).
            with open(os.path.join(s.mounts[0], "MOONFLIP.CTL"), "wb") as f:
                f.write(control + b"ONEMACHINE\r\n")
            with VolumeDoorDir(s.mounts[0], False) as d:
                p = start(d, "ann", "lee")
                p.keys("q")
                p.wait_for("Press [ANY KEY] to Continue:")
                p.keys("x")
                self.assertEqual(p.wait_exit(timeout=30), 0, p.text())
                self.assertIn("Ann Lee", [e[0] for e in top_ten(d)])
                self.assertIn("Ann Lee", [e[0] for e in players(d)])


if __name__ == "__main__":
    unittest.main()
