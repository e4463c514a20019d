"""mftry, the sysop's trial on Windows, under Wine: it waits for one telnet caller, writes
DOOR32.SYS for him in the door directory and starts the door beside it with his connection
handed over, the door speaking telnet, so that a telnet client (Debian's, in a pane of its own)
sends each key as it is typed; the node's console is mftry's window. What it cannot do (listen,
start the door beside it, and no other of that name) it says, with exit code 1, and the caller
it took is hung up."""
import os
import re
import shutil
import socket
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from wine import door32_door, exe, run_in_pane, skip_unless_built, wine_env  # noqa: E402

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from harness import DoorDir, Pane  # noqa: E402

WAITING = re.compile(r"Waiting for a caller on 127\.0\.0\.1:(\d+) *\n")


def waiting_port(pane, timeout=60):
    """The port that mftry in this pane says it waits on, once its line is there whole."""
    end = time.time() + timeout
    while time.time() < end:
        found = WAITING.search(pane.text() + "\n")
        if found and found.group(0) + "\n" in pane.text() + "\n":
            return int(found.group(1))
        time.sleep(0.05)
    raise AssertionError("mftry never said where it waits:\n" + pane.text())


class Trial(unittest.TestCase):
    def test_a_telnet_caller_plays_on_the_node_that_mftry_starts(self):
        with DoorDir() as d:
            door32_door(d)
            node = run_in_pane(d, exe("mftry"), "/N2", "127.0.0.1:0")
            port = waiting_port(node)
            caller = Pane(d.path, ["telnet", "127.0.0.1", str(port)],
                          {"TERM": "xterm-256color", "LANG": "C.UTF-8"}, 25, 80)
            d.panes.append(caller)
            caller.wait_for("Would you like Instructions? (y/N)", timeout=60)
            lines = d.read("DOOR32.SYS").split(b"\r\n")
            self.assertEqual((lines[0], lines[5], lines[8], lines[10]),
                             (b"2", b"Trial Caller", b"60", b"2"))
            # One key, no Enter: the client sends it at once, as the door asked it to.
            caller.keys("n")
            menu = "[P]lay Game, [S]cores, [I]nstructions, or [Q]uit:"
            caller.wait_for(menu, timeout=30)
            # mftry's window is the node's console: the local screen mirrors the caller's.
            node.wait_for(menu, timeout=30)
            caller.keys("q")
            caller.wait_for("Press [ANY KEY] to Continue:", timeout=30)
            caller.keys("x")
            self.assertEqual(node.wait_exit(timeout=60), 0)
            caller.wait_for("Connection closed by foreign host.", timeout=30)
            self.assertIn(b"Trial Caller", d.read("MOONFLIP.USR"))

    def test_a_port_it_cannot_listen_on_is_named_with_the_reason(self):
        with DoorDir() as d, socket.create_server(("127.0.0.1", 0)) as taken:
            door32_door(d)
            port = taken.getsockname()[1]
            p = run_in_pane(d, exe("mftry"), f"127.0.0.1:{port}")
            self.assertEqual(p.wait_exit(timeout=60), 1)
            self.assertRegex(p.text(), rf"mftry: no caller on 127\.0\.0\.1:{port}: \w")
            self.assertFalse(os.path.exists(os.path.join(d.path, "DOOR32.SYS")))

    def test_without_the_door_beside_it_the_caller_is_hung_up_and_the_sysop_told(self):
        with DoorDir() as d:
            door32_door(d)
            alone = os.path.join(d.path, "alone")
            os.mkdir(alone)
            shutil.copy(exe("mftry"), alone)
            # A moonflip.exe in the current directory is not the one beside mftry: not started.
            shutil.copy(exe("moonflip"), d.path)
            p = run_in_pane(d, os.path.join(alone, "mftry.exe"), "0")
            port = waiting_port(p)
            with socket.create_connection(("127.0.0.1", port), timeout=60) as c:
                self.assertEqual(c.recv(100), b"")  # the line ends with nothing said on it
            self.assertEqual(p.wait_exit(timeout=60), 1)
            self.assertIn("mftry: moonflip.exe cannot be started: ", p.text())


if __name__ == "__main__":
    skip_unless_built("moonflip", "mftry")
    unittest.main()
