"""The door started at the sysop's keyboard: the logons, the system-information screen and the
start-up errors of the control file."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import DoorDir  # noqa: E402

CONTROL = "SYSOPFIRST Ann\r\nSYSOPLAST Smith\r\nSTATUS OFF\r\n"
# The information screen stays up for its 250 ms pause (scaled) before the game goes on; a
# larger scale keeps it long enough to be read reliably.
SLOW = {"DOOR_PAUSE_SCALE": "4"}




class LocalStart(unittest.TestCase):
    def door(self, control=CONTROL):
        d = DoorDir()
        if os.path.exists(d.file("MOONFLIP.CTL")):
            os.remove(d.file("MOONFLIP.CTL"))
        if control is not None:
            d.write("MOONFLIP.CTL", control)
        return d

    def test_local_logon_asks_the_name_and_lists_the_caller(self):
        with self.door() as d:
            p = d.run("moonflip", "/L", env=SLOW)
            p.wait_all(["Local Logon",
                         "Please enter your name below (or leave blank for Ann Smith):"])
            p.keys("bob", "Enter")
            p.wait_for("Please enter your last name:")
            p.keys("jones", "Enter")
            p.wait_all(["Current System Information", "        User: BOB JONES",
                         "Software....: Local", "Drop file...: n/a", "       Local: TRUE"])

    def test_maintenance_logon_asks_nothing(self):
        with self.door() as d:
            p = d.run("moonflip", "/M", env=SLOW)
            screen = p.wait_all(["        User: SYSTEM MAINT", "Software....: Maint",
                                  "Access level: 0"])
            self.assertNotIn("Please enter", screen)

    def test_sysop_fast_logon_takes_the_sysops_name(self):
        with self.door(CONTROL + "BBSTYPE SYSOP\r\n") as d:
            p = d.run("moonflip", "/N2", env=SLOW)
            p.wait_all(["Sysop Fast Logon", "Assuming user name of : ANN SMITH",
                         "        User: ANN SMITH", "Software....: Sysop", " Node number: 2"])

    def test_missing_control_file_ends_with_104(self):
        with self.door(control=None) as d:
            p = d.run("moonflip", "/L", env={"DOOR_PAUSE_SCALE": "1"})
            p.wait_for("ERROR: Configuration file, MOONFLIP.CTL, is missing!")
            self.assertEqual(p.wait_exit(), 104)

    def test_bad_status_word_ends_with_0(self):
        with self.door(CONTROL + "STATUS YES\r\nMONO\r\n") as d:
            p = d.run("moonflip", "/L", env={"DOOR_PAUSE_SCALE": "1"})
            screen = p.wait_for("ERROR: Invalid parameter")
            self.assertNotIn("STATUS YES", screen)
            self.assertEqual(p.wait_exit(), 0)

    def test_a_long_control_file_is_read_to_its_end_and_one_over_1_mb_is_refused(self):
        notes = "".join("; note %06d\r\n" % i for i in range(5000))  # 75 KB
        with self.door(CONTROL + notes + "SYSOPFIRST Zed\r\n") as d:
            p = d.run("moonflip", "/L")
            p.wait_for("(or leave blank for Zed Smith):")
        # 1 MB is 69905 lines of 15 bytes and 1 byte of the next.
        with self.door("".join("; note %06d\r\n" % i for i in range(80000))) as d:
            p = d.run("moonflip", "/L", env={"DOOR_PAUSE_SCALE": "1"})
            p.wait_for("ERROR: Configuration file, MOONFLIP.CTL, is over 1 MB: "
                       "stopped in line 69906")
            self.assertEqual(p.wait_exit(), 0)


if __name__ == "__main__":
    unittest.main()
