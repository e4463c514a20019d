"""A whole game on PuTTY by rlogin to a door server started per connection by systemd's socket
activation tool, PuTTY's remote character set CP437: its user name carries the BBS's tag, and
the door takes it through the BBS's port. The connection is watched on its way (the door's
urgent window-size request passed on to PuTTY), so that each step waits for what the door
sent, as in the telnet game of test_answerback_terminal.py."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from door_server import ActivatedServer, free_port, server_door  # noqa: E402
from harness import DoorDir, with_faketime  # noqa: E402
from moonflip_steps import settings, top_ten  # noqa: E402
from terminal_game import DEALS_CLUBS, GAME  # noqa: E402
from watched_line import WatchedLine  # noqa: E402
from x_terminals import XDisplay, missing_tools  # noqa: E402

MISSING = missing_tools() or [t for t in ("systemd-socket-activate",)
                              if not any(os.access(os.path.join(p, t), os.X_OK)
                                         for p in os.environ["PATH"].split(":"))]


@unittest.skipIf(MISSING, f"missing: {MISSING}")
class PuttyRlogin(unittest.TestCase):
    def test_a_whole_game_on_puttys_rlogin(self):
        _, env = with_faketime([], {}, DEALS_CLUBS)
        port = free_port()
        with DoorDir() as d:
            server_door(d, {"NOWL": [f"port:{port}"]}, settings=settings(rounds=3))
            d.write("CHAMPION.DAT", "Old Timer\r\n-30000\r\n")
            with ActivatedServer(d, [port], env=env) as server, \
                    XDisplay(d.path) as x, WatchedLine(port, utf8=False, telnet=False) as line:
                term = x.putty(line.port, "CP437", rlogin_user="[NOWL]Mary Smith")
                for step in GAME:
                    step.play(line, lambda keys: x.type(term, keys, pause=0.1))
                self.assertEqual(server.wait_all_ended(1), [0])
                typed = line.from_caller
            names = [name for name, _ in top_ten(d)]
        # PuTTY's handshake: its local user, the server user with the tag, its terminal.
        self.assertTrue(typed.startswith(b"\0"), typed[:40])
        self.assertIn(b"\0[NOWL]Mary Smith\0", typed)
        self.assertEqual(names[0], "[NOWL] Mary Smith")


if __name__ == "__main__":
    unittest.main()
