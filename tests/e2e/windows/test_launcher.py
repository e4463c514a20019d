"""The test launcher under Wine does what a Windows BBS does for a door: it accepts the caller,
writes DOOR32.SYS naming the caller's socket, starts the program in its own console with the
socket inherited, passes the program's exit code on and hangs up after it. The program here is
a small stand-in that echoes the caller's lines (tests/windows/handle_echo.cpp), so that the
launcher is known to work before the door is tried with it."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pe_checks import problems  # noqa: E402
from wine import WineNode, test_program  # noqa: E402

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from harness import DoorDir  # noqa: E402


def echo_node(d, **kw):
    return WineNode(d, program=test_program("handle_echo"), **kw)


class Launcher(unittest.TestCase):
    def test_the_program_gets_the_caller_on_the_handle_named_in_door32_sys(self):
        with DoorDir(shipped=False) as d:
            c = echo_node(d, node=3, name="Wren Halloway", minutes=30)
            try:
                c.wait_for("READY", timeout=60)
                lines = d.read("DOOR32.SYS").split(b"\r\n")
                self.assertEqual(lines[0], b"2")  # comm type 2: a socket
                handle = int(lines[1])
                self.assertEqual((lines[5], lines[8], lines[10], lines[11]),
                                 (b"Wren Halloway", b"30", b"3", b""))
                # The program's console is the pane: it names the handle it was given.
                c.pane.wait_for(f"echo on handle {handle}")
                c.send(b"hello\r")
                c.wait_for("HELLO")
                c.pane.wait_for("got HELLO")
                c.send(b"q\r")
                c.wait_for("BYE")
                self.assertEqual(c.wait_exit(timeout=30), 7)
                # The launcher hung up after its program: the line is at its end.
                self.assertTrue(c.line_gone)
            finally:
                c.close()

    def test_a_caller_who_hangs_up_ends_the_program(self):
        with DoorDir(shipped=False) as d:
            c = echo_node(d)
            try:
                c.wait_for("READY", timeout=60)
                c.hang_up()
                self.assertEqual(c.proc.wait(timeout=30), 3)
            finally:
                c.close()

    def test_the_test_programs_are_console_programs_needing_only_system_dlls(self):
        # The same checks as the system's programs', on two programs built as they are.
        for name in ("launcher", "handle_echo"):
            self.assertEqual(problems(test_program(name)), [])


if __name__ == "__main__":
    unittest.main()
