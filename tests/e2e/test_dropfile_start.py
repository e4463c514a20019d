"""The door started by a BBS: the control file names DOOR.SYS, /P points at the node's
directory, and the system-information screen lists the caller from that file. COM1 is bound to
nothing here (DOOR_COM1=none), so the caller has no carrier and the visit ends at the first wait
for a key, as a lost caller's does."""
import os
import re
import shlex
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import BIN, DoorDir, Pane, SOURCE, tmux  # noqa: E402

CONTROL = "SYSOPFIRST Ann\r\nSYSOPLAST Lee\r\nBBSTYPE DOORSYS\r\nSTATUS OFF\r\n"
SETTINGS = "500\r\n3\r\n5\r\n50\r\n1000\r\n"
DOOR_SYS = os.path.join(SOURCE, "tests", "data", "dropfiles", "doorsys", "crlf", "DOOR.SYS")
# The information screen's 250 ms pause, scaled, keeps it up long enough to be read.
SLOW = {"DOOR_PAUSE_SCALE": "4"}
NO_LINE = {"DOOR_COM1": "none"}




def run_recorded(d, args, env):
    """Starts moonflip in a pane whose every output byte is recorded from the start, so that
    screens shown for a moment only (the last lines before the exit clears the screen) can be
    looked at afterwards. Returns the pane and the recording's path."""
    log = os.path.join(d.path, ".pane-output")
    e = {"DOOR_PAUSE_SCALE": "0", "TERM": "xterm-256color", "LANG": "C.UTF-8"}
    e.update(env)
    # The short wait lets the recording start before the door writes anything.
    argv = ["sh", "-c", 'sleep 0.5; exec "$0" "$@"', os.path.join(BIN, "moonflip"), *args]
    p = Pane(d.path, argv, e, 25, 80)
    d.panes.append(p)
    tmux("pipe-pane", "-t", p.name, "-o", f"cat >> {shlex.quote(log)}")
    return p, log


SEQUENCE = re.compile(r"\x1b\[([?0-9;]*)([A-Za-z])")


def replayed_screens(raw):
    """Replays recorded output on an 80 by 25 grid, as the sysop's terminal showed it; returns
    the screen as it stood before each cursor placement and each clear."""
    text = raw.decode("utf-8", errors="replace")
    grid = [[" "] * 80 for _ in range(25)]
    row = col = 0
    screens = []

    def snapshot():
        shown = "\n".join("".join(r) for r in grid)
        if not screens or screens[-1] != shown:
            screens.append(shown)

    pos = 0
    while pos < len(text):
        m = SEQUENCE.match(text, pos)
        if m:
            params, final = m.groups()
            if final == "H":
                snapshot()
                parts = [int(x) if x else 1 for x in params.split(";")] if params else [1, 1]
                row = min(max(parts[0], 1), 25) - 1
                col = min(max(parts[1] if len(parts) > 1 else 1, 1), 80) - 1
            elif final == "J" or params in ("?1049h", "?1049l"):
                snapshot()
                grid = [[" "] * 80 for _ in range(25)]
            pos = m.end()
            continue
        ch = text[pos]
        pos += 1
        if ch == "\r":
            col = 0
        elif ch == "\n":
            row = min(row + 1, 24)
        elif ch >= " ":
            if col < 80:
                grid[row][col] = ch
            col = min(col + 1, 80)
    snapshot()
    return screens


class DropFileStart(unittest.TestCase):
    def door(self):
        d = DoorDir()
        d.write("MOONFLIP.CTL", CONTROL)
        d.write("MOONFLIP.CFG", SETTINGS)
        return d

    def test_door_sys_caller_is_listed_and_the_missing_carrier_ends_the_visit(self):
        with self.door() as d:
            node = os.path.join(d.path, "node1")
            os.mkdir(node)
            with open(DOOR_SYS, "rb") as f, open(os.path.join(node, "door.sys"), "wb") as out:
                out.write(f.read())
            # The BBS passes the path as it likes; the door upper-cases the whole command line.
            p, log = run_recorded(d, ["/p" + node], {**SLOW, **NO_LINE})
            p.wait_all(["Current System Information",
                         "   Baud rate: 19200",
                         "       Local: FALSE",
                         "    Graphics: 3",
                         "   Time left: 59",
                         "    Com Port: 1",
                         "        User: MARY ANNSMITH",
                         "Access level: 110",
                         "Software....: DOORSYS",
                         "Drop file...: DOOR.SYS",
                         "Drop Path...: " + node.upper() + "\\"])
            self.assertEqual(p.wait_exit(timeout=60), 0)
            time.sleep(0.3)  # the recording catches up with the pane
            with open(log, "rb") as f:
                screens = replayed_screens(f.read())
            shown = [i for i, s in enumerate(screens) if "Carrier Dropped, returning to BBS." in s]
            self.assertTrue(shown, "the carrier message never reached the screen")
            info = [i for i, s in enumerate(screens) if "        User: MARY ANNSMITH" in s]
            self.assertLess(info[0], shown[0])

    def test_missing_drop_file_is_reported_and_ends_with_0(self):
        with self.door() as d:
            os.mkdir(os.path.join(d.path, "node2"))
            p = d.run("moonflip", "/Pnode2", env={"DOOR_PAUSE_SCALE": "1"})
            screen = p.wait_all(['Opening "DOOR.SYS".', "ERROR: Cannot load DOOR.SYS"])
            self.assertNotIn("Current System Information", screen)
            self.assertEqual(p.wait_exit(), 0)


if __name__ == "__main__":
    unittest.main()
