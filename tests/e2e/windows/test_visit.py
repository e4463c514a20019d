"""The Windows door under Wine, a caller handed over as a Windows BBS does (a socket named in
DOOR32.SYS, inherited): a whole game whose every screen at the caller is the console's rows 1
to 24, cell for cell and colour for colour, with the results committed to the door directory;
the sysop's keys typed in the console (the arrows, ALT-C chat); and a lost carrier ending the
visit with exit code 0 and nothing written."""
import os
import re
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from wine import CONTROL, WineNode, door32_door, skip_unless_built  # noqa: E402

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from caller import MENU_IN_STREAM, leave_from_menu  # noqa: E402
from harness import DoorDir  # noqa: E402
from moonflip_steps import players, settings, top_ten  # noqa: E402
from test_serial import lose_the_line_in_a_game  # noqa: E402
from remote_visit import INSTRUCTIONS, MENU, CallerView, whole_game  # noqa: E402

WITH_STATUS = CONTROL.replace("STATUS OFF", "STATUS ON")


def at_menu(c):
    c.wait_for(INSTRUCTIONS, timeout=60)
    c.send("n")
    c.wait_for(MENU_IN_STREAM, since=len(c.received))
    c.pane.wait_for(MENU)


class Visit(unittest.TestCase):
    def test_a_whole_game_at_the_caller_is_the_consoles_screen(self):
        with DoorDir() as d:
            door32_door(d, settings=settings(rounds=3))
            d.write("CHAMPION.DAT", "Old Timer\r\n-30000\r\n")
            c = WineNode(d)
            try:
                balance = whole_game(c, CallerView(c), timeout=15, title_timeout=60)
                self.assertEqual(c.wait_exit(), 0)
                self.assertEqual(top_ten(d)[0], ("Mary Smith", balance))
                self.assertIn("Mary Smith", [p[0] for p in players(d)])
                self.assertTrue(d.read("CHAMPION.DAT").startswith(b"Mary Smith\r\n"))
            finally:
                c.close()

    def test_the_sysops_arrows_and_chat_in_the_console(self):
        def status_minutes(c):
            m = re.search(r"(\d+):\d{1,2}\s*$", c.pane.screen()[24])
            return int(m.group(1)) if m else None

        def wait_minutes(c, wanted, timeout=10.0):
            # The clock may pass a minute between two readings: one less counts too.
            end = time.time() + timeout
            while time.time() < end:
                if status_minutes(c) in (wanted, wanted - 1):
                    return
                time.sleep(0.05)
            self.fail(f"status row never showed {wanted} minutes:\n{c.pane.text()}")

        with DoorDir() as d:
            door32_door(d, control=WITH_STATUS)
            c = WineNode(d, minutes=45)
            try:
                at_menu(c)
                wait_minutes(c, 44)
                c.pane.keys("Up")
                wait_minutes(c, 46)
                c.pane.keys("Down", "Down")
                wait_minutes(c, 42)

                c.pane.keys("M-c")
                c.pane.wait_for("Chat mode enabled. ESC exits.")
                c.wait_for("Chat mode enabled. ESC exits.")
                c.pane.keys("hello from the sysop")
                c.wait_for("hello from the sysop")
                c.send("and from the caller")
                c.pane.wait_for("and from the caller")
                c.pane.keys("Escape")
                time.sleep(0.3)
                # Out of the chat, the menu takes the caller's keys again.
                self.assertEqual(leave_from_menu(c), 0)
            finally:
                c.close()

    def test_a_lost_carrier_ends_the_visit_with_code_0_and_writes_nothing(self):
        with DoorDir() as d:
            door32_door(d)
            # A game begun (a day's game counted, a bet placed), then the line goes.
            lose_the_line_in_a_game(self, WineNode(d), d, bet=True)

if __name__ == "__main__":
    skip_unless_built("moonflip")
    unittest.main()
