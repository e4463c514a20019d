"""mfconfig and mfconvert driven at the keyboard in a terminal; their files checked byte for byte."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from harness import DoorDir  # noqa: E402

EXAMPLE_CTL = (b"SYSOPFIRST Ann\r\nSYSOPLAST Lee\r\nBBSNAME Night Owl\r\nBBSTYPE QUICK\r\n"
               b"COMPORT 2\r\nMONO\r\nSTATUS ON\r\nSTATFORE 15\r\nSTATBACK 1\r\nCOLOR1\r\n")


def answer(p, prompt, text):
    p.wait_for(prompt)
    p.keys(text, "Enter")


class Mfconfig(unittest.TestCase):
    def configure(self, p, bbs_types=("1",)):
        p.wait_for("Configuration/Utility Program")
        p.keys("c")
        answer(p, "Enter Sysop's First Name : ", "Ann")
        answer(p, "Enter Sysop's Last Name  : ", "Lee")
        answer(p, "Enter BBS Name           : ", "Night Owl")
        answer(p, "Enter ComPort (1-4)      : ", "2")
        answer(p, "Mononchrome? (Y/N) ", "Y")
        for t in bbs_types:
            answer(p, "Enter BBS Type: ", t)
        for prompt, value in (("Starting Points for new players?: ", "1000"),
                              ("Times allowed to play per day?: ", "3"),
                              ("Number of Rounds per game?: ", "5"),
                              ("Cost of Bonus Card (Points)?: ", "50"),
                              ("Bonus earned for new Champion?: ", "500")):
            answer(p, prompt, value)
        p.wait_for("Configuration/Utility Program")

    def test_example_session_writes_both_files_and_the_door_reads_them(self):
        with DoorDir(shipped=False) as d:
            p = d.run("mfconfig")
            self.configure(p)
            p.keys("x")
            self.assertEqual(p.wait_exit(), 0)
            self.assertEqual(d.read("MOONFLIP.CTL"), EXAMPLE_CTL)
            self.assertEqual(d.read("MOONFLIP.CFG"), b"500\r\n3\r\n5\r\n50\r\n1000\r\n")
            # The door reads the sysop's name back as it was typed.
            door = d.run("moonflip", "/L")
            door.wait_for("(or leave blank for Ann Lee):")
            door.close()

    def test_bbs_types_out_of_range_are_asked_again(self):
        with DoorDir(shipped=False) as d:
            p = d.run("mfconfig")
            self.configure(p, bbs_types=("10", "-1", "0"))
            p.keys("X")
            self.assertEqual(p.wait_exit(), 0)
            self.assertIn(b"\r\nBBSTYPE SPITFIRE\r\n", d.read("MOONFLIP.CTL"))

    def test_exit_straight_away_and_quit_write_nothing(self):
        with DoorDir(shipped=False) as d:
            p = d.run("mfconfig")
            p.wait_for("Configuration/Utility Program")
            p.keys("X")
            self.assertEqual(p.wait_exit(), 0)
            q = d.run("mfconfig")
            self.configure(q)
            q.keys("Q")
            self.assertEqual(q.wait_exit(), 0)
            self.assertEqual(sorted(f for f in os.listdir(d.path) if not f.startswith(".")), [])

    def test_reset_deletes_the_four_files_only_on_yes(self):
        with DoorDir(shipped=False) as d:
            names = ["MOONFLIP.DAT", "CHAMPION.DAT", "MOONFLIP.TIM", "MOONFLIP.USR"]
            for n in names:
                d.write(n, "x\r\n")
            p = d.run("mfconfig")
            p.wait_for("Configuration/Utility Program")
            for key in ("n", "Enter"):
                p.keys("R")
                p.wait_for("Are you sure [y/N]")
                p.keys(key)
            p.keys("R")
            p.wait_for("Are you sure [y/N]")
            present = [n for n in names if os.path.exists(d.file(n))]
            self.assertEqual(present, names)
            p.keys("Y", "Q")
            self.assertEqual(p.wait_exit(), 0)
            self.assertEqual([n for n in names if os.path.exists(d.file(n))], [])


class Mfconvert(unittest.TestCase):
    def test_converts_the_old_file_and_removes_the_players(self):
        with DoorDir(shipped=False) as d:
            d.write("MOONFLIP.CFG", "Moonflip 2.3\r\n10\r\n20\r\n30\r\n500\r\n3\r\n5\r\n50\r\n")
            d.write("MOONFLIP.USR", "someone\r\n")
            p = d.run("mfconvert")
            answer(p, "Enter value for Player's Starting Points: ", "1000")
            self.assertEqual(p.wait_exit(), 0)
            self.assertEqual(d.read("MOONFLIP.CFG"), b"500\r\n3\r\n5\r\n50\r\n1000\r\n")
            self.assertFalse(os.path.exists(d.file("MOONFLIP.USR")))

    def test_five_line_file_gives_zeros(self):
        with DoorDir(shipped=False) as d:
            d.write("moonflip.cfg", "Moonflip 2.3\r\n10\r\n20\r\n30\r\n500\r\n")
            p = d.run("mfconvert")
            answer(p, "Starting Points: ", "250")
            self.assertEqual(p.wait_exit(), 0)
            self.assertEqual(d.read("moonflip.cfg"), b"500\r\n0\r\n0\r\n0\r\n250\r\n")

    def test_without_settings_nothing_is_written_or_deleted(self):
        with DoorDir(shipped=False) as d:
            d.write("MOONFLIP.USR", "someone\r\n")
            p = d.run("mfconvert")
            answer(p, "Starting Points: ", "1000")
            self.assertEqual(p.wait_exit(), 0)
            self.assertFalse(os.path.exists(d.file("MOONFLIP.CFG")))
            self.assertEqual(d.read("MOONFLIP.USR"), b"someone\r\n")


if __name__ == "__main__":
    unittest.main()
