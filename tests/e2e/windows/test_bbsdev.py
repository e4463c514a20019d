"""BBSDEV.DRP callers of the Windows door under Wine, handed over as a Windows BBS hands them
over (the test launcher with --drop bbsdev): a whole game on a socket named on line 3, every
screen at the caller the console's rows 1 to 24, no terminal probe sent (line 12 names the
character set) and the minutes until line 11's logoff time, written by the launcher in UTC,
read by the door's local clock in a time zone ahead of UTC (Central Europe's, by its rule); and
a visit on COM1 handed over as a winserial COM handle."""
import os
import re
import shutil
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from wine import WineNode, skip_unless_built  # noqa: E402
from test_serial import SerialNode, at_menu  # noqa: E402

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from harness import DoorDir  # noqa: E402
from moonflip_steps import settings, top_ten  # noqa: E402
from caller import leave_from_menu  # noqa: E402
from remote_visit import CallerView, whole_game  # noqa: E402

CONTROL = ("SYSOPFIRST Ann\r\nSYSOPLAST Lee\r\nBBSTYPE BBSDEV\r\nSTATUS OFF\r\n"
           "LOGFILE MOONFLIP.LOG\r\n")
PROBE = b"\r\xc3\xa9\x1b[6n"
CENTRAL_EUROPE = "CET-1CEST,M3.5.0,M10.5.0/3"
START = re.compile(r" node 1 start: MARY SMITH, BBSDEV, line (.*), ANSI, (\d+) minutes, "
                   r"user key moonie\r?\n")


def bbsdev_door(d, rounds=5):
    d.write("MOONFLIP.CTL", CONTROL)
    d.write("MOONFLIP.CFG", settings(rounds=rounds))
    d.write("CHAMPION.DAT", "Old Timer\r\n-30000\r\n")


def start_entry(d):
    found = START.findall(d.read("MOONFLIP.LOG").decode("latin-1"))
    assert len(found) == 1, d.read("MOONFLIP.LOG")
    return found[0]


class Bbsdev(unittest.TestCase):
    def test_a_whole_game_on_the_socket_that_bbsdev_drp_names(self):
        with DoorDir() as d:
            bbsdev_door(d, rounds=3)
            c = WineNode(d, drop="bbsdev", minutes=45, env={"TZ": CENTRAL_EUROPE})
            try:
                balance = whole_game(c, CallerView(c), timeout=15, title_timeout=60)
                self.assertEqual(c.wait_exit(), 0)
                self.assertEqual(d.read("BBSDEV.DRP").split(b"\r\n")[1], b"socket")
                self.assertNotIn(PROBE, c.received)
                self.assertNotIn(b"\x1b[6n", c.received)
                self.assertIn("╔═══╡".encode("cp437"), c.received)
                self.assertEqual(top_ten(d)[0], ("Mary Smith", balance))
                line, minutes = start_entry(d)
                # The launcher's logoff time is to the second: the door, started within the
                # minute, has the 45 minutes or, past the second, 44 whole ones.
                self.assertIn(int(minutes), (44, 45))
            finally:
                c.close()

    def test_a_visit_on_a_com_port_handed_over_as_winserial(self):
        if shutil.which("socat") is None or shutil.which("tio") is None:
            self.skipTest("the serial line needs socat and tio")
        with DoorDir() as d:
            bbsdev_door(d)
            c = SerialNode(d, door32=True, drop="bbsdev")
            try:
                at_menu(c)
                self.assertEqual(d.read("BBSDEV.DRP").split(b"\r\n")[1], b"winserial")
                # The port at the speed and in the frame the BBS left it.
                self.assertEqual(c.line_settings(), c.line_settings(c.found))
                self.assertEqual(leave_from_menu(c, timeout=30), 0)
                self.assertIn("Thank you for playing Moonflip!", c.text())
                self.assertNotIn(b"\x1b[6n", c.received)
                self.assertEqual(c.line_settings(), c.line_settings(c.found))
                self.assertIn(int(start_entry(d)[1]), (44, 45))
            finally:
                c.close()


if __name__ == "__main__":
    skip_unless_built("moonflip")
    unittest.main()
