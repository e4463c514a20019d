"""One door directory for the Linux and the Windows door: each reads what the other wrote, and a
visit of each leaves the same bytes whichever came first. Needs the Linux build too
(MOONFLIP_BIN, default build/)."""
import os
import socket
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from wine import WineNode, door32_door, skip_unless_built  # noqa: E402

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import test_door32 as linux_door32  # noqa: E402
from caller import (ANY_KEY, INSTRUCTIONS, MENU_IN_STREAM, Caller, door_argv,  # noqa: E402
                    door_env, plain)
from harness import BIN, DoorDir  # noqa: E402

STANDINGS = ("MOONFLIP.USR", "MOONFLIP.DAT", "MOONFLIP.TIM", "CHAMPION.DAT")


class LinuxNode(Caller):
    """The Linux door with its caller on an inherited socket named in DOOR32.SYS."""

    def __init__(self, d, name):
        super().__init__()
        self.sock, theirs = socket.socketpair()
        d.write("DOOR32.SYS", linux_door32.door32(2, theirs.fileno(), name=name))
        self.proc = subprocess.Popen(door_argv(d), cwd=d.path, env=door_env(),
                                     stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.PIPE, start_new_session=True,
                                     pass_fds=(theirs.fileno(),))
        theirs.close()
        self.read_fd = self.write_fd = self.sock.fileno()

    def close(self):
        super().close()
        self.sock.close()


def visit(c):
    """Logs on, looks at the scores on leaving; the scores' text and the exit code."""
    c.wait_for(INSTRUCTIONS, timeout=60)
    c.send("n")
    c.wait_for(MENU_IN_STREAM, since=len(c.received))
    mark = len(c.received)
    c.send("q")
    c.wait_for(ANY_KEY, since=mark)
    scores = plain(c.received[mark:])
    c.send("x")
    return c.wait_exit(), scores


def linux(d, name):
    return LinuxNode(d, name)


def windows(d, name):
    return WineNode(d, name=name, drop_dir=d.file("node1"))


class SharedDirectory(unittest.TestCase):
    def play(self, first, second):
        """Mary Smith's visit on the first door, then Bob Jones's on the second; the files."""
        with DoorDir() as d:
            door32_door(d)
            for door, name, others in ((first, "Mary Smith", None), (second, "Bob Jones",
                                                                      "Mary Smith")):
                c = door(d, name)
                try:
                    code, scores = visit(c)
                finally:
                    c.close()
                self.assertEqual(code, 0)
                if others:
                    self.assertIn(others, scores)  # the other door's standings were read
            return {f: d.read(f) if os.path.exists(d.file(f)) else None for f in STANDINGS}

    def test_each_door_reads_the_others_files_and_writes_the_same(self):
        linux_first = self.play(linux, windows)
        windows_first = self.play(windows, linux)
        self.assertIsNotNone(linux_first["MOONFLIP.USR"])
        self.assertIsNotNone(linux_first["MOONFLIP.DAT"])
        self.assertEqual(linux_first, windows_first)


if __name__ == "__main__":
    skip_unless_built("moonflip")
    if not os.path.isfile(os.path.join(BIN, "moonflip")):
        print(f"SKIPPED: no Linux door at {BIN} (MOONFLIP_BIN) to share the directory with")
        sys.exit(77)
    unittest.main()
