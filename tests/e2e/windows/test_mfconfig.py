"""mfconfig on Windows, at the console under Wine: the example session of the Linux program's
test writes the same two files, byte for byte."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from wine import exe, run_in_pane, skip_unless_built  # noqa: E402

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import test_utilities as linux_utilities  # noqa: E402
from harness import DoorDir  # noqa: E402


class Mfconfig(unittest.TestCase):
    def test_the_example_session_writes_the_linux_programs_files(self):
        with DoorDir(shipped=False) as d:
            p = run_in_pane(d, exe("mfconfig"))
            p.wait_for("Configuration/Utility Program", timeout=60)
            linux_utilities.Mfconfig().configure(p)
            p.keys("x")
            self.assertEqual(p.wait_exit(timeout=30), 0)
            self.assertEqual(d.read("MOONFLIP.CTL"), linux_utilities.EXAMPLE_CTL)
            self.assertEqual(d.read("MOONFLIP.CFG"), b"500\r\n3\r\n5\r\n50\r\n1000\r\n")


if __name__ == "__main__":
    skip_unless_built("mfconfig")
    unittest.main()
