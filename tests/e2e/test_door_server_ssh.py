"""A door server behind OpenSSH: sshd in a network namespace with only its loopback, an
account per BBS with the sshd_config block the sysop's guide prints (no shell, no terminal,
forwarding to that BBS's loopback port alone), and the door started per connection on those
ports by systemd's socket activation tool. Each BBS opens a channel with its key to its port
and sends the rlogin handshake there as a door-server BBS does."""
import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from door_server import (ActivatedServer, RloginCaller, SshServer, server_door,  # noqa: E402
                         sshd_missing)
from harness import DoorDir, with_faketime  # noqa: E402
from moonflip_steps import settings, top_ten  # noqa: E402
from terminal_game import DEALS_CLUBS, GAME  # noqa: E402

NOWL_PORT, RIVR_PORT = 5131, 5132  # the namespace's own loopback: no other test's ports there


@unittest.skipIf(sshd_missing(), sshd_missing())
class BehindSsh(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.ssh = SshServer({"nowl": NOWL_PORT, "rivr": RIVR_PORT}).__enter__()

    @classmethod
    def tearDownClass(cls):
        cls.ssh.close()

    def serve(self, d, env=None):
        server_door(d, {"NOWL": [f"port:{NOWL_PORT}"], "RIVR": [f"port:{RIVR_PORT}"]},
                    settings=settings(rounds=3))
        server = ActivatedServer(d, [NOWL_PORT, RIVR_PORT], before=self.ssh.ns([]), env=env)
        self.addCleanup(server.close)
        return server

    def call(self, bbs, port, user):
        """The BBS's channel to the port, and the caller on it."""
        proc, sock = self.ssh.channel(bbs, port)
        c = RloginCaller(sock=sock, server_user=user, client_user=user.split("]")[-1],
                         terminal="ansi")
        self.addCleanup(c.close)
        return proc, c

    def test_a_whole_game_through_a_bbs_account_channel(self):
        _, env = with_faketime([], {}, DEALS_CLUBS)
        with DoorDir() as d:
            server = self.serve(d, env=env)
            d.write("CHAMPION.DAT", "Old Timer\r\n-30000\r\n")
            proc, c = self.call("nowl", NOWL_PORT, "[NOWL]Mary Smith")
            for step in GAME:
                step.play(c, c.type_keys)
            c.wait_end()
            self.assertEqual(proc.wait(30), 0)
            self.assertEqual(server.wait_all_ended(1), [0])
            self.assertEqual(top_ten(d)[0][0], "[NOWL] Mary Smith")

    def test_an_account_reaches_its_own_port_only(self):
        with DoorDir() as d:
            server = self.serve(d)
            # NOWL's account asks for RIVR's port: sshd refuses the channel; no node starts.
            proc, c = self.call("nowl", RIVR_PORT, "[RIVR]Mary Smith")
            c.wait_end()
            self.assertEqual(proc.wait(30), 255)
            self.assertIn(b"forwarding failed", proc.stderr.read())
            self.assertEqual(server.spawned(), [])
            # RIVR's account on its own port with NOWL's tag: the door refuses the caller.
            proc, c = self.call("rivr", RIVR_PORT, "[NOWL]Mary Smith")
            self.assertIn("This door server does not take callers of [NOWL] on this link.",
                          c.wait_end())
            self.assertEqual(server.wait_all_ended(1), [0])
            self.assertFalse(os.path.exists(d.file("MOONFLIP.USR")))
            # The account has no shell and no terminal.
            shell = subprocess.run(self.ssh.bbs("nowl", "-tt", command=["id"]),
                                   capture_output=True, timeout=60)
            self.assertNotEqual(shell.returncode, 0)
            self.assertNotIn(b"uid=", shell.stdout)


if __name__ == "__main__":
    unittest.main()
