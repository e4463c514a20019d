"""The caller on the line as a BBS hands one over: a DORINFO1.DEF caller on COM1, with the
line on the door's standard input and output (pipes, or the door's own terminal), on a socket,
on a serial device, or on the door's trial listener with a real telnet client. Smoke tests: the
menu is reached and Q ends the visit with exit code 0."""
import os
import sys
import termios
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from caller import (ANY_KEY, INSTRUCTIONS, MENU, ListenDoor, PipeCaller, PtyCaller,  # noqa: E402
                    SerialCaller, SocketCaller, ended_on_pipes, remote_door, telnet, visit)
from harness import DoorDir  # noqa: E402

class CallerLines(unittest.TestCase):
    def test_a_caller_on_pipes_plays_through_to_q(self):
        with DoorDir() as d:
            remote_door(d)
            c = PipeCaller(d)
            try:
                self.assertEqual(visit(c), 0)
                self.assertIn("Thank you for playing Moonflip!", c.text())
                self.assertIn(b"MARY", d.read("MOONFLIP.USR").upper())
                self.assertEqual(c.errors(), "")
            finally:
                c.close()

    def test_a_caller_who_hangs_up_ends_the_visit_with_0(self):
        with DoorDir() as d:
            remote_door(d)
            c = PipeCaller(d)
            try:
                c.wait_for(INSTRUCTIONS)
                c.hang_up()
                self.assertEqual(c.wait_exit(timeout=10), 0)
            finally:
                c.close()

    def test_a_caller_on_the_doors_own_terminal_gets_no_local_screen(self):
        with DoorDir() as d:
            remote_door(d)
            c = PtyCaller(d)
            try:
                c.wait_for(INSTRUCTIONS)
                self.assertEqual(c.modes()[3] & (termios.ICANON | termios.ECHO), 0)  # raw
                self.assertEqual(visit(c), 0)
                # Only the caller's stream: no alternate screen, no local information screen.
                self.assertNotIn(b"\x1b[?1049h", c.received)
                self.assertNotIn("Current System Information", c.text())
                self.assertIn("Thank you for playing Moonflip!", c.text())
                self.assertEqual(c.modes()[:4], c.cooked[:4])  # put back as found
            finally:
                c.close()

    def test_a_caller_on_a_socket_the_door_inherits_or_connects(self):
        for kind in ("fd", "tcp"):
            with self.subTest(kind=kind), DoorDir() as d:
                remote_door(d)
                c = SocketCaller(d, kind=kind)
                try:
                    self.assertEqual(visit(c), 0)
                    self.assertIn("Thank you for playing Moonflip!", c.text())
                    self.assertEqual(c.errors(), "")
                finally:
                    c.close()

    def test_a_caller_on_a_serial_device(self):
        with DoorDir() as d:
            remote_door(d, speed=2400)
            c = SerialCaller(d)
            try:
                c.wait_for(INSTRUCTIONS)
                modes = c.device_modes()
                self.assertEqual(modes[3] & (termios.ICANON | termios.ECHO), 0)  # raw
                self.assertEqual(modes[5], termios.B2400)  # the drop file's speed
                self.assertEqual(visit(c), 0)
                self.assertEqual(c.device_modes(), c.found)  # put back as found
            finally:
                c.close()

    def test_a_bad_binding_is_a_start_up_error(self):
        with DoorDir() as d:
            remote_door(d)
            exit_code, received, errors = ended_on_pipes(d, env={"DOOR_COM1": "tcp:nowhere"})
            self.assertEqual((exit_code, received), (0, b""))
            self.assertIn('ERROR: DOOR_COM1: "tcp:nowhere" is not a binding (stdio, fd:N, '
                          'tcp:HOST:PORT, listen:HOST:PORT, tty:PATH, rlogin, '
                          'rlogin:HOST:PORT, none)', errors)

    def test_a_telnet_caller_on_the_trial_listener(self):
        with DoorDir() as d:
            remote_door(d)
            door = ListenDoor(d, binding="listen:127.0.0.1:0,utf8")
            try:
                p = telnet(d, door.port)
                p.wait_for(INSTRUCTIONS)
                # The client sends each key at once (no Enter) and shows code page 437 glyphs.
                p.keys("n")
                screen = p.wait_for(MENU)
                self.assertIn("╔═══╡ THE STANDINGS ╞", screen)
                p.keys("q")
                p.wait_for(ANY_KEY)
                p.keys("x")
                self.assertEqual(door.wait_exit(), 0)
                p.wait_for("Connection closed by foreign host.")
            finally:
                door.close()


if __name__ == "__main__":
    unittest.main()
