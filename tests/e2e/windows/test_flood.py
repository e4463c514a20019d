"""The Windows door under Wine, its caller on a DOOR32.SYS socket, flooding the line as the
Linux door's flood test does (../test_flood.py): keys the door drops, then keys the menu
answers from a caller who reads nothing, each for half of MOONFLIP_FLOOD_SECONDS (default 30).
The door's Wine process may not grow by more than GROWTH_BOUND_KB over what it was at the menu,
and the menu answers after the first flood."""
import os
import socket
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bench_idle import cmdline, in_session  # noqa: E402
from wine import WineNode, door32_door, skip_unless_built  # noqa: E402

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from caller import ANY_KEY, INSTRUCTIONS, MENU_IN_STREAM  # noqa: E402
from harness import DoorDir, tmux  # noqa: E402
from test_flood import CHUNK, GARBAGE, SECONDS, flood_of, rss_kb  # noqa: E402

# Wine's own heap grows a little with use, more than the Linux door's.
GROWTH_BOUND_KB = 16384


def door_process(c):
    """The door's Wine process: in the pane's session, the one that runs moonflip.exe."""
    pane = int(tmux("display", "-p", "-t", c.pane.name, "#{pane_pid}").stdout)
    for pid in in_session(os.getsid(pane)):
        line = cmdline(pid)
        if "moonflip.exe" in line and "launcher.exe" not in line:
            return pid
    raise AssertionError("no moonflip.exe in the pane's session")


class Flood(unittest.TestCase):
    def test_a_flood_leaves_the_nodes_memory_bounded(self):
        with DoorDir() as d:
            door32_door(d)
            c = WineNode(d)
            try:
                # The door under Wine takes keys at tens of KB a second: the test's side of
                # the connection holds little, so that what the flood leaves in the kernel's
                # buffers is eaten in seconds once it stops.
                c.sock.setsockopt(socket.SOL_SOCKET, socket.SO_SNDBUF, 16384)
                c.wait_for(INSTRUCTIONS, timeout=60)
                c.send("n")
                c.wait_for(MENU_IN_STREAM, since=len(c.received))
                time.sleep(1)
                pid = door_process(c)
                before = rss_kb(pid)

                sent, highest = flood_of(c, pid, CHUNK, SECONDS / 2, read_output=True)
                print(f"Wine: {sent // 1024} KB of Ctrl-A in {SECONDS / 2:.0f} s, VmRSS "
                      f"{before} KB before, {highest} KB at most", file=sys.stderr)
                self.assertLess(highest - before, GROWTH_BOUND_KB)
                mark = len(c.received)
                t0 = time.time()
                c.send("s")
                c.wait_for(ANY_KEY, since=mark, timeout=120)
                print(f"Wine: the menu answered {time.time() - t0:.1f} s after the flood",
                      file=sys.stderr)
                mark = len(c.received)
                c.send("x")
                c.wait_for(MENU_IN_STREAM, since=mark, timeout=30)

                sent, highest = flood_of(c, pid, GARBAGE, SECONDS / 2, read_output=False)
                print(f"Wine: {sent // 1024} KB of keys sent while the caller reads nothing, "
                      f"VmRSS {highest} KB at most", file=sys.stderr)
                self.assertLess(highest - before, GROWTH_BOUND_KB)
                self.assertIsNone(c.proc.poll())
            finally:
                c.close()


if __name__ == "__main__":
    skip_unless_built("moonflip")
    unittest.main()
