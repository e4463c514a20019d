"""mfconfig and mfconvert driven at the keyboard in a terminal; their files checked byte for byte.
Also the shipped screen files: where they leave room for what the door writes over them."""
import os
import re
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from harness import BIN, SCREENS, DoorDir, Pane  # noqa: E402
from moonflip_steps import board_value, leave, start  # noqa: E402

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
            self.configure(p, bbs_types=("12", "-1", "0"))
            p.keys("X")
            self.assertEqual(p.wait_exit(), 0)
            self.assertIn(b"\r\nBBSTYPE SPITFIRE\r\n", d.read("MOONFLIP.CTL"))

    def test_door32_and_bbsdev_are_the_entries_below_the_others(self):
        for key, word in (("10", b"DOOR32"), ("11", b"BBSDEV")):
            with self.subTest(word=word), DoorDir(shipped=False) as d:
                p = d.run("mfconfig")
                p.wait_for("Configuration/Utility Program")
                p.keys("c")
                for prompt, text in (("First Name : ", "Ann"), ("Last Name  : ", "Lee"),
                                     ("BBS Name           : ", "Night Owl"),
                                     ("ComPort (1-4)      : ", "2"), ("(Y/N) ", "Y")):
                    answer(p, prompt, text)
                screen = p.wait_for("Enter BBS Type: ").split("\n")
                self.assertEqual(screen[15].strip(), "0 - SpitFire")
                self.assertEqual(screen[16].strip(), "10 - DOOR32.SYS (a socket or serial handle)")
                self.assertEqual(screen[17].strip(),
                                 "11 - BBSDEV.DRP (names the caller's channel and terminal)")
                self.assertTrue(screen[18].strip().startswith("Enter BBS Type:"))
                p.keys(key, "Enter")
                for prompt in ("Starting Points for new players?: ",
                               "Times allowed to play per day?: ",
                               "Number of Rounds per game?: ", "Cost of Bonus Card (Points)?: ",
                               "Bonus earned for new Champion?: "):
                    answer(p, prompt, "1")
                p.wait_for("Configuration/Utility Program")
                p.keys("X")
                self.assertEqual(p.wait_exit(), 0)
                self.assertIn(b"\r\nBBSTYPE " + word + b"\r\n", d.read("MOONFLIP.CTL"))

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

    def test_a_save_keeps_every_byte_of_a_long_control_file_it_does_not_write(self):
        with DoorDir(shipped=False) as d:
            notes = b"".join(b"; node %05d\n" % i for i in range(6000))  # 78 KB, LF ends
            own = b"LOGFILE moonflip.log\r\nINACTIVITY 5\rCOUNTDROPS\r\nFORCECOM 2\x1a junk"
            d.write("MOONFLIP.CTL", b"SYSOPFIRST Bob\r\n" + notes + own)
            p = d.run("mfconfig")
            self.configure(p)
            p.keys("X")
            self.assertEqual(p.wait_exit(), 0)
            self.assertEqual(d.read("MOONFLIP.CTL"), EXAMPLE_CTL + notes + own)

    def test_a_control_file_too_long_to_keep_is_left_as_it_is(self):
        with DoorDir(shipped=False) as d:
            huge = b"MAXTIME 30\r\n" + b"x" * (1 << 20)
            d.write("MOONFLIP.CTL", huge)
            p = d.run("mfconfig")
            self.configure(p)
            p.keys("X")
            self.assertEqual(p.wait_exit(), 100)
            screen = p.wait_all(["Runtime error 100 at mfconfig.cpp:", "MOONFLIP.CTL: over 1 MB, "
                                 "more than a save keeps; nothing was saved"])
            self.assertNotIn("Configuration Saved.", screen)
            self.assertEqual(d.read("MOONFLIP.CTL"), huge)
            self.assertFalse(os.path.exists(d.file("MOONFLIP.CFG")))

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
            self.convert(d, "1000", prompt="Enter value for Player's Starting Points: ")
            self.assertEqual(d.read("MOONFLIP.CFG"), b"500\r\n3\r\n5\r\n50\r\n1000\r\n")
            self.assertFalse(os.path.exists(d.file("MOONFLIP.USR")))

    def convert(self, d, points, prompt="Starting Points: ", code=0):
        """Runs mfconvert, gives points at its question (the end of whose prompt is prompt) and
        expects the exit code; returns its pane."""
        p = d.run("mfconvert")
        answer(p, prompt, points)
        self.assertEqual(p.wait_exit(), code)
        return p

    def converting_nothing(self, d):
        """Runs mfconvert on settings already in the present layout: it says so and ends with
        code 0 without a question. Returns its pane."""
        p = d.run("mfconvert")
        p.wait_for("MOONFLIP.CFG is already in the v3.0 layout.  Nothing converted.")
        self.assertEqual(p.wait_exit(), 0)
        return p

    def test_five_line_file_gives_zeros(self):
        with DoorDir(shipped=False) as d:
            d.write("moonflip.cfg", "Moonflip 2.3\r\n10\r\n20\r\n30\r\n500\r\n")
            self.convert(d, "250")
            self.assertEqual(d.read("moonflip.cfg"), b"500\r\n0\r\n0\r\n0\r\n250\r\n")

    def test_a_file_already_converted_is_left_alone_without_a_question(self):
        with DoorDir(shipped=False) as d:
            d.write("MOONFLIP.CFG", "500\r\n3\r\n5\r\n50\r\n1000\r\n")
            d.write("MOONFLIP.USR", "someone\r\n")
            p = self.converting_nothing(d)
            self.assertNotIn("Starting Points", p.text())
            self.assertEqual(d.read("MOONFLIP.CFG"), b"500\r\n3\r\n5\r\n50\r\n1000\r\n")
            self.assertEqual(d.read("MOONFLIP.USR"), b"someone\r\n")

    def test_a_file_with_cr_line_ends_is_read_alike_by_the_door_and_left_alone(self):
        # CR alone ends a line for the door: these are its five settings, and a caller new to
        # the door starts with the fifth.
        cfg = b"500\r3\r5\r50\r1234\r"
        with DoorDir() as d:
            d.write("MOONFLIP.CFG", cfg)
            door = start(d)
            self.assertEqual(board_value(door, "Balance"), 1234)
            self.assertEqual(leave(door), 0)
            players = d.read("MOONFLIP.USR")
            self.converting_nothing(d)
            self.assertEqual(d.read("MOONFLIP.CFG"), cfg)
            self.assertEqual(d.read("MOONFLIP.USR"), players)

    def test_a_player_file_that_cannot_be_deleted_stops_it_before_any_change(self):
        with DoorDir(shipped=False) as d:
            old = "Moonflip 2.3\r\n10\r\n20\r\n30\r\n500\r\n3\r\n5\r\n50\r\n"
            d.write("MOONFLIP.CFG", old)
            os.mkdir(d.file("MOONFLIP.USR"))
            p = self.convert(d, "1000", code=5)
            p.wait_all(["Runtime error 5 at mfconvert.cpp:", "MOONFLIP.USR: Is a directory"])
            self.assertEqual(d.read("MOONFLIP.CFG"), old.encode())
            # Once the sysop removes the directory, a second run converts.
            os.rmdir(d.file("MOONFLIP.USR"))
            self.convert(d, "1000")
            self.assertEqual(d.read("MOONFLIP.CFG"), b"500\r\n3\r\n5\r\n50\r\n1000\r\n")

    def test_without_settings_nothing_is_written_or_deleted(self):
        with DoorDir(shipped=False) as d:
            d.write("MOONFLIP.USR", "someone\r\n")
            self.convert(d, "1000")
            self.assertFalse(os.path.exists(d.file("MOONFLIP.CFG")))
            self.assertEqual(d.read("MOONFLIP.USR"), b"someone\r\n")


class HelpAndVersion(unittest.TestCase):
    """--help, --version and /? (here outside a door directory) on each program: on standard
    output, exit code 0, before the program reads anything else or touches a file or the
    terminal; an option the program does not take is refused with the usage, exit code 2."""
    OLD_CFG = b"Moonflip 2.3\r\n10\r\n20\r\n30\r\n500\r\n3\r\n5\r\n50\r\n"
    PROGRAMS = ("moonflip", "mfconfig", "mfconvert", "mfmonitor")

    def test_each_program_answers_and_leaves_the_door_directory_alone(self):
        for program in self.PROGRAMS:
            # No control file, an old settings file and a player table: what the door, the
            # converter and the others would otherwise read, change or delete.
            with DoorDir(shipped=False) as d, self.subTest(program=program):
                d.write("MOONFLIP.CFG", self.OLD_CFG)
                d.write("MOONFLIP.USR", "someone\r\n")
                for option in ("--help", "--version", "/?"):
                    p = subprocess.run([os.path.join(BIN, program), option], cwd=d.path,
                                       stdin=subprocess.DEVNULL, capture_output=True,
                                       timeout=10)
                    self.assertEqual((p.returncode, p.stderr), (0, b""), option)
                    if option == "--version":
                        self.assertEqual(p.stdout, f"{program} (Moonflip) 3.0\n".encode())
                    else:
                        self.assertTrue(p.stdout.startswith(f"usage: {program}".encode()))
                        self.assertIn(b"--help | --version", p.stdout)
                self.assertEqual(sorted(os.listdir(d.path)), ["MOONFLIP.CFG", "MOONFLIP.USR"])
                self.assertEqual(d.read("MOONFLIP.CFG"), self.OLD_CFG)
                self.assertEqual(d.read("MOONFLIP.USR"), b"someone\r\n")

    def test_each_program_refuses_an_option_it_does_not_take(self):
        # The door ignores DOS switches it does not know, as BBSes pass their own.
        refused = [(program, "--frobnicate") for program in self.PROGRAMS] + [
            ("mfconfig", "/X"), ("mfconvert", "-q"), ("mfmonitor", "-l")]
        for program, option in refused:
            with DoorDir(shipped=False) as d, self.subTest(program=program, option=option):
                d.write("MOONFLIP.CFG", self.OLD_CFG)
                p = subprocess.run([os.path.join(BIN, program), option], cwd=d.path,
                                   stdin=subprocess.DEVNULL, capture_output=True, timeout=10)
                self.assertEqual((p.returncode, p.stdout), (2, b""))
                self.assertTrue(p.stderr.startswith(
                    f'{program}: unknown option "{option}"\nusage: {program}'.encode()), p.stderr)
                self.assertEqual(sorted(os.listdir(d.path)), ["MOONFLIP.CFG"])
                self.assertEqual(d.read("MOONFLIP.CFG"), self.OLD_CFG)

    def test_the_doors_usage_lists_its_switches(self):
        out = subprocess.run([os.path.join(BIN, "moonflip"), "--help"], capture_output=True,
                             text=True, timeout=10).stdout
        for switch in ("/L ", "/M ", "/S ", "/Nn ", "/Pdirectory ", "/Cbinding ", "?, /? "):
            self.assertIn("\n  " + switch, out)

    def test_on_a_terminal_its_modes_and_screen_stay_as_they_were(self):
        with DoorDir(shipped=False) as d:
            script = ("echo before-help; stty -g > STTY.1; moonflip --help > OUT; "
                      "echo $? > CODE; stty -g > STTY.2; echo after-help")
            p = Pane(d.path, ["sh", "-c", script], {"PATH": BIN + ":/usr/bin:/bin",
                                                     "TERM": "xterm-256color"}, 25, 80)
            d.panes.append(p)
            p.wait_for("after-help")
            self.assertEqual(d.read("CODE"), b"0\n")
            self.assertEqual(d.read("STTY.1"), d.read("STTY.2"))
            self.assertTrue(d.read("OUT").startswith(b"usage: moonflip"))
            self.assertIn("before-help", p.text())


def picture(data):
    """The characters that a screen file puts on a clear 80 by 25 screen, by (column, row), for
    plain text and for the cursor positioning and colours of the ANSI files."""
    cells, col, row, i = {}, 1, 1, 0
    while i < len(data):
        m = re.match(rb"\x1b\[([0-9;]*)([A-Za-z])", data[i:])
        if m:
            if m.group(2) == b"H":
                row, col = (int(n or 1) for n in (m.group(1).split(b";") + [b"1"])[:2])
            else:
                assert m.group(2) in b"mJ", m.group(0)
            i += m.end()
            continue
        ch = data[i]
        i += 1
        if ch == 13:
            col = 1
        elif ch == 10:
            row += 1
        else:
            if ch != 32:
                cells[(col, row)] = ch
            col += 1
            if col > 80:
                col, row = 1, row + 1
    return cells


class ShippedScreens(unittest.TestCase):
    FORMS = [n + e for n in ("MOONFLIP", "MFBOARD", "MFHIGH") for e in (".ANS", ".ASC")]

    def read(self, name):
        with open(os.path.join(SCREENS, name), "rb") as f:
            return f.read()

    def test_no_file_brings_up_the_page_prompt_or_reaches_below_row_24(self):
        for name in self.FORMS:
            data = self.read(name)
            # The prompt comes after the 23rd line feed when anything follows it.
            self.assertLessEqual(data.count(b"\n"), 23, name)
            if data.count(b"\n") == 23:
                self.assertTrue(data.endswith(b"\n"), name)
            # Control codes other than the line ends, ESC and the card suits never reach a
            # caller's terminal as glyphs (11h and 13h are the line's XON and XOFF).
            self.assertEqual({c for c in data if c < 32 and c not in (10, 13, 27, 3, 4, 5, 6)},
                             set(), name)
            cells = picture(data)
            self.assertLessEqual(max(r for _, r in cells), 24, name)

    def test_the_board_and_scores_leave_the_game_its_fields(self):
        for ext in (".ANS", ".ASC"):
            board = picture(self.read("MFBOARD" + ext))
            self.assertEqual(sorted(p for p in board if p[1] in (1, 3, 20)), [], ext)
            # The card backs are marked for both rows of cards and the fields are captioned.
            text = {r: bytes(board.get((c, r), 32) for c in range(1, 81)) for r in range(1, 25)}
            self.assertIn(b"COMPUTER'S CARDS", text[4], ext)
            self.assertIn(b"YOUR CARDS", text[4], ext)
            for row, left, right in ((12, b"champion", None), (14, b"Round", b"Rounds per game"),
                                     (15, b"Bet", b"Bonus card cost"),
                                     (16, b"Balance", b"Games played today"),
                                     (17, b"Cumulative total", b"Games per day")):
                self.assertIn(left, text[row][:27], (ext, row))
                if right:
                    self.assertIn(right, text[row][36:69], (ext, row))
            scores = picture(self.read("MFHIGH" + ext))
            # Row 3 for the heading; names (30 wide) at 18 and scores (14 wide) at 53.
            taken = [p for p in scores if p[1] == 3 or
                     (8 <= p[1] <= 17 and (18 <= p[0] <= 47 or 53 <= p[0] <= 66))]
            self.assertEqual(taken, [], ext)


if __name__ == "__main__":
    unittest.main()
