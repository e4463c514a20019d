"""The end of a door that runs on the caller's own pseudo-terminal (the BBS hands the caller over
on the door's standard input and output, which are its controlling terminal): what the terminal
records after the door's last words. The terminal is back in its own mode before a run-time
error's lines are written, so each begins at the left margin, and the door's last text is
followed by a line end, so that the shell's prompt begins a line of its own."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from caller import SETTINGS, PtyCaller, remote_door, visit  # noqa: E402
from harness import DoorDir  # noqa: E402


class OwnTerminalEnd(unittest.TestCase):
    def test_a_run_time_errors_lines_each_begin_a_line(self):
        with DoorDir() as d:
            remote_door(d)
            os.mkdir(d.file("MOONFLIP.LCK"))  # the lock cannot be taken: run-time error 5
            c = PtyCaller(d)
            try:
                self.assertEqual(c.wait_exit(), 5)
                # In raw mode a line feed moves down without going back to the margin; the
                # terminal's own mode writes it as CR LF.
                self.assertRegex(c.received,
                                 rb"\r\nRuntime error 5 at standings\.cpp:\d+\r\n"
                                 rb"MOONFLIP\.LCK: cannot be locked: Is a directory\r\n$")
                self.assertEqual(c.modes()[:4], c.cooked[:4])
            finally:
                c.close()

    def test_the_last_words_end_their_line(self):
        with DoorDir() as d:
            remote_door(d)
            c = PtyCaller(d)
            try:
                self.assertEqual(visit(c), 0)
                self.assertTrue(c.received.endswith(b"Returning to BBS . . .\r\n"),
                                c.received[-80:])
            finally:
                c.close()


if __name__ == "__main__":
    unittest.main()
