"""mfmonitor under Wine at a node of the Windows door that a caller plays on: the list shows the
node's line; attached in a console of its own (a tmux pane of 80 by 26) it shows the node's
local screen cell for cell and colour for colour, and gives the sysop's keys typed there to
the node; detached, the node plays on; the node gone, the list says so."""
import os
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from wine import CONTROL, WINE, WineNode, door32_door, exe, skip_unless_built, wine_env  # noqa: E402

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from caller import INSTRUCTIONS, MENU, MENU_IN_STREAM, begin_game  # noqa: E402
from harness import DoorDir, Pane, wait_row  # noqa: E402
from terminals import cell_differences, pane_cells, text_of  # noqa: E402

STATUS_ON = CONTROL.replace("STATUS OFF", "STATUS ON")
LINE = r"(?m)^   1  MARY SMITH +{} min   CP437 \(no report\)\r?$"


def listed(d):
    """mfmonitor run in the door directory with no console of its own: its output."""
    r = subprocess.run([WINE, exe("mfmonitor")], cwd=d.path, capture_output=True, timeout=60,
                       env={**os.environ, **wine_env()}, stdin=subprocess.DEVNULL)
    assert r.returncode == 0, (r.returncode, r.stdout, r.stderr)
    return r.stdout.decode("utf-8", "replace")


def watch(d, node=1):
    """mfmonitor attached to the node in a console of 80 by 26: the node's 25 rows and the
    monitor's own line below them."""
    p = Pane(d.path, [WINE, exe("mfmonitor"), str(node)], wine_env(), 26, 80)
    d.panes.append(p)
    return p


def same_rows(node, monitor, timeout=10.0):
    """Waits until the monitor's rows 1 to 25 are the node's console's, colours and all (the
    status row's clock ticks in both)."""
    end = time.time() + timeout
    while True:
        mine, theirs = pane_cells(node), pane_cells(monitor)
        diffs = cell_differences(mine, theirs, range(25))
        if not diffs:
            return
        if time.time() > end:
            raise AssertionError(f"{len(diffs)} cells differ:\n" + "\n".join(diffs[:20]) +
                                 "\n--- node\n" + text_of(mine, range(25)) +
                                 "\n--- monitor\n" + text_of(theirs, range(25)))
        time.sleep(0.1)


class Monitor(unittest.TestCase):
    def test_a_node_is_listed_watched_given_keys_and_left_playing(self):
        with DoorDir() as d:
            door32_door(d, control=STATUS_ON)
            c = WineNode(d)
            try:
                c.wait_for(INSTRUCTIONS, timeout=60)
                c.send("n")
                c.wait_for(MENU_IN_STREAM, since=len(c.received))
                c.pane.wait_for(MENU)
                out = listed(d)
                self.assertRegex(out, r"(?m)^Node +Caller +Time left  Terminal\r?$")
                self.assertRegex(out, LINE.format(45))

                m = watch(d)
                m.wait_for(MENU)
                wait_row(m, 26, "Ctrl-] detaches")
                same_rows(c.pane, m)

                # ALT-I typed in the monitor's console: the node's screen shows its system
                # information, and so does the monitor's.
                m.keys("M-i")
                c.pane.wait_for("Current System Information")
                m.wait_for("Current System Information")
                same_rows(c.pane, m)
                # The up arrow gives the caller two more minutes, in both status rows and in
                # the list.
                m.keys("Up")
                wait_row(c.pane, 25, r"46:\d{1,2}\s*$")
                wait_row(m, 25, r"46:\d{1,2}\s*$")
                self.assertRegex(listed(d), LINE.format(47))

                m.keys("C-]")
                self.assertEqual(m.wait_exit(timeout=30), 0)
                self.assertIn("Detached from node 1; it goes on.", m.text())
                # The node plays on.
                begin_game(c)

                c.hang_up()
                self.assertEqual(c.proc.wait(timeout=30), 0)
                self.assertEqual(listed(d), "No node is running in this door directory.\r\n")
            finally:
                c.close()


if __name__ == "__main__":
    skip_unless_built("moonflip", "mfmonitor")
    unittest.main()
