"""DOOR32.SYS handles that are no caller's line, on the Windows door under Wine, ending as on
Linux: a line 2 that names no open handle (not a number, beyond 32 bits, no handle, -1) puts
the caller on standard input and output, and where standard input is the NUL device, which
never brings a key, the carrier is lost at once, with nothing sent; a handle handed over that
is the NUL device, a file or the console is refused before anything is shown. Each door runs
in a pane of its own, its console, and says how its visit ended in the door's log."""
import os
import re
import shlex
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from wine import (CONTROL, WINE, door32_door, exe, skip_unless_built, test_program,  # noqa: E402
                  windows_path, wine_env)

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from harness import DoorDir, Pane  # noqa: E402

LOGGED = CONTROL + "LOGFILE MOONFLIP.LOG\r\n"

# Line 2 of DOOR32.SYS: none of these is a handle on Windows (0 is none; 1 and 2 name it too,
# as Windows ignores a handle's two low bits), so the caller is on standard input and output.
NO_HANDLE = ["0", "1", "2", "-1", "4294967295", "99999999999", "abc", "0x10", ""]

# What a BBS hands over in the caller's place (the launcher's --hand), and why it is refused.
HANDED = [
    ("nul", "which is not a socket, a terminal or a pipe"),
    ("file", "which is not a socket, a terminal or a pipe"),
    ("console", "which is the sysop's terminal"),
]


def door32(handle, node):
    lines = ["2", handle, "38400", "Night Owl BBS 1.0", "7", "Mary Smith", "moonie", "50", "45",
             "1", str(node)]
    return "\r\n".join(lines) + "\r\n"


def ends(d, timeout=120.0):
    """The end of each node's visit in the door's log, once every pane has ended: node -> the
    text after "end: "."""
    end = time.time() + timeout
    while time.time() < end and not all(p.exited() for p in d.panes):
        time.sleep(0.1)
    log = d.read("MOONFLIP.LOG").decode() if os.path.exists(d.file("MOONFLIP.LOG")) else ""
    return {int(m.group(1)): m.group(2) for m in re.finditer(r" node (\d+) end: (.*?)\r?\n", log)}


class Door32(unittest.TestCase):
    def test_no_handle_with_standard_input_the_nul_device_is_a_lost_carrier(self):
        with DoorDir() as d:
            door32_door(d, control=LOGGED)
            for i, handle in enumerate(NO_HANDLE):
                node = i + 1
                drop = d.file(f"node{node}")
                os.mkdir(drop)
                with open(os.path.join(drop, "DOOR32.SYS"), "w", newline="") as f:
                    f.write(door32(handle, node))
                # Standard input the NUL device, standard output a file, the console the pane.
                script = 'exec "$0" "$@" < /dev/null > ' + shlex.quote(os.path.join(drop, "out"))
                argv = ["sh", "-c", script, WINE, exe("moonflip"), "/P" + windows_path(drop)]
                d.panes.append(Pane(d.path, argv, wine_env(), 25, 80))
            ended = ends(d)
            for i, handle in enumerate(NO_HANDLE):
                with self.subTest(handle=handle):
                    p = d.panes[i]
                    self.assertTrue(p.exited(), "the door waits for ever:\n" + p.text())
                    self.assertEqual(p.wait_exit(), 0)
                    self.assertEqual(ended.get(i + 1), "carrier lost")
                    # Nothing of the caller's screens went out on a line that was never there.
                    self.assertEqual(d.read(f"node{i + 1}/out"), b"")

    def test_a_handle_handed_over_that_is_no_line_is_refused(self):
        with DoorDir() as d:
            door32_door(d, control=LOGGED)
            for i, (kind, _) in enumerate(HANDED):
                node = i + 1
                drop = d.file(f"node{node}")
                os.mkdir(drop)
                argv = [WINE, test_program("launcher"), "--hand", kind,
                        "--drop-dir", windows_path(drop), "--node", str(node),
                        "--", windows_path(exe("moonflip")), "/P" + windows_path(drop)]
                d.panes.append(Pane(d.path, argv, wine_env(), 25, 80))
            ended = ends(d)
            for i, (kind, why) in enumerate(HANDED):
                with self.subTest(handed=kind):
                    p = d.panes[i]
                    self.assertTrue(p.exited(), "the door waits for ever:\n" + p.text())
                    self.assertEqual(p.wait_exit(), 0)
                    handle = d.read(f"node{i + 1}/DOOR32.SYS").split(b"\r\n")[1].decode()
                    self.assertEqual(ended.get(i + 1),
                                     f"start-up error: DOOR32.SYS names handle {handle}, {why}")


if __name__ == "__main__":
    skip_unless_built("moonflip")
    unittest.main()
