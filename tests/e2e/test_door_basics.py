"""The door at the sysop's keyboard from start to farewell, and its two start-up stops."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from harness import DoorDir  # noqa: E402

INSTRUCTIONS = "Would you like Instructions? (y/N): "
MENU = "[P]lay Game, [S]cores, [I]nstructions, or [Q]uit: "


def data_files(d):
    return sorted(f for f in os.listdir(d.path)
                  if f.upper() in ("MOONFLIP.DAT", "MOONFLIP.USR", "MOONFLIP.TIM", "CHAMPION.DAT"))


class DoorBasics(unittest.TestCase):
    def test_menu_then_lower_case_q_says_goodbye_and_gives_the_terminal_back(self):
        with DoorDir() as d:
            p = d.run_then_stty("moonflip", "1", env={"DOOR_PAUSE_SCALE": "1"})
            p.wait_for("Please enter your name below")
            p.keys("Enter")  # the sysop's own name
            p.wait_for(INSTRUCTIONS)
            p.keys("n")
            screen = p.wait_for(MENU)
            self.assertTrue(p.screen()[19].startswith(MENU.rstrip()), screen)
            p.keys("q")
            p.wait_for("Press [ANY KEY] to Continue:")  # the scores, committed on leaving
            p.keys("x")
            screen = p.wait_for("Returning to BBS . . .")
            self.assertTrue(p.screen()[0].startswith("Thank you for playing Moonflip!"), screen)
            self.assertEqual(p.wait_exit(), 0)
            self.assertTrue(d.terminal_was_restored())
            self.assertTrue(p.cursor_shown())
            self.assertEqual(data_files(d), ["MOONFLIP.DAT", "MOONFLIP.TIM", "MOONFLIP.USR"])

    def test_without_settings_file_the_door_stops_and_writes_nothing(self):
        with DoorDir() as d:
            os.remove(d.file("MOONFLIP.CFG"))
            p = d.run("moonflip", "1", env={"DOOR_PAUSE_SCALE": "1"})
            p.wait_for("Please enter your name below")
            p.keys("Enter")
            p.wait_for("MOONFLIP.CFG MISSING!  Notify SysOp!")
            self.assertEqual(p.wait_exit(), 0)
            self.assertEqual(data_files(d), [])

    def test_without_parameters_the_door_stops(self):
        with DoorDir() as d:
            p = d.run("moonflip", env={"DOOR_PAUSE_SCALE": "1"})
            p.wait_for("Please enter your name below")
            p.keys("Enter")
            p.wait_for("No Parameters Specified, Notify SysOp!")
            self.assertEqual(p.wait_exit(), 0)
            self.assertEqual(data_files(d), [])


if __name__ == "__main__":
    unittest.main()
