"""The sysop's side of a running door: the status row, the hot keys, the time arrows, the key
help at start-up, the time limit, and the terminal given back on every way out."""
import os
import re
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from harness import FROZEN, DoorDir  # noqa: E402
from screens import assert_screen  # noqa: E402

TITLE = "Moonflip! v3.0+ - Node 1"
PROMPT = "Would you like Instructions? (y/N):"


def control_file(*lines):
    return "".join(line + "\r\n" for line in ("BBSTYPE LOCAL", "SYSOPFIRST Wren",
                                              "SYSOPLAST Halloway", *lines))


def local_logon(d, run, *ctl_lines):
    """The door started with /L by run (a DoorDir's run or run_then_stty) on a control file with
    these lines; john smith typed at the local logon. Returns the pane."""
    d.write("MOONFLIP.CTL", control_file(*ctl_lines))
    p = run("moonflip", "/L")
    p.wait_for("Local Logon")
    p.keys("john smith", "Enter")
    return p


def status_time(row):
    """The time field of a status row: what stands from column 70 on."""
    return row[69:].strip()


class SysopKeys(unittest.TestCase):
    def start(self, d, *ctl_lines, name="john smith", faketime=None):
        d.write("MOONFLIP.CTL", control_file("STATUS ON", *ctl_lines))
        p = d.run("moonflip", "/L", env={"COMSPEC": "/bin/sh"}, faketime=faketime)
        p.wait_for("Local Logon")
        p.keys(name, "Enter")
        p.wait_for(PROMPT)
        return p

    def wait_status(self, p, pattern, timeout=10.0):
        end = time.time() + timeout
        while time.time() < end:
            row = p.screen()[24]
            if re.fullmatch(pattern, status_time(row)):
                return row
            time.sleep(0.05)
        self.fail(f"status time {pattern!r} not shown; screen:\n{p.text()}")

    def test_status_row_shows_name_title_and_time_and_counts_down(self):
        with DoorDir() as d:
            p = self.start(d)
            row = self.wait_status(p, r"119:\d{1,2}")
            self.assertTrue(row.startswith("JOHN SMITH "), row)
            self.assertEqual(row[27:27 + len(TITLE)], TITLE)
            first = status_time(row)
            # Refreshed while the door waits for a key.
            end = time.time() + 5
            while status_time(p.screen()[24]) == first and time.time() < end:
                time.sleep(0.1)
            self.assertNotEqual(status_time(p.screen()[24]), first)

    def test_arrows_give_and_take_two_minutes(self):
        with DoorDir() as d:
            p = self.start(d)
            self.wait_status(p, r"119:\d{1,2}")
            p.keys("Up")
            self.wait_status(p, r"121:\d{1,2}")
            p.keys("Down", "Down")
            self.wait_status(p, r"117:\d{1,2}")
            # The arrows are no keys for the game: the prompt still waits.
            self.assertIn(PROMPT, p.text())

    def test_alt_h_shows_the_key_help_and_gives_the_screen_back(self):
        with DoorDir() as d:
            p = self.start(d, faketime=FROZEN)
            self.wait_status(p, r"119:\d{1,2}")
            before = p.screen()
            p.keys("M-h")
            p.wait_for("Gatekeeper Hot-Key Help Info")
            assert_screen(p, "help-alt-h")
            rows = [r.strip() for r in p.screen()]
            self.assertIn("UP-ARR: Time limit + 2", rows)
            self.assertIn("DN-ARR: Time limit - 2", rows)
            self.assertEqual([r for r in rows if r.startswith("ALT-")],
                             ["ALT-C:  Forced Chat", "ALT-D:  Drop To Dos", "ALT-H:  Help",
                              "ALT-I:  System Info"])
            self.assertIn("- Any key to continue -", rows)
            p.keys("x")
            p.wait_for("Sysop using system, please stand-by....")
            after = p.screen()
            self.assertNotIn("Gatekeeper", p.text())
            self.assertEqual(after[:20], before[:20])
            # The key went to the help screen, not to the prompt.
            self.assertIn(PROMPT, p.text())
            self.assertFalse(p.exited())

    def test_alt_i_shows_the_system_information(self):
        with DoorDir() as d:
            p = self.start(d, faketime=FROZEN)
            p.keys("M-i")
            p.wait_for("Current System Information")
            p.wait_for("        User: JOHN SMITH")
            assert_screen(p, "sysinfo-alt-i")

    def test_alt_c_chats_until_esc_and_moves_the_word_past_column_75(self):
        with DoorDir() as d:
            p = self.start(d)
            p.keys("M-c")
            p.wait_for("Chat mode enabled. ESC exits.")
            p.keys("a" * 70 + " word")
            p.wait_for("\nword")
            rows = p.screen()
            i = next(n for n, r in enumerate(rows) if r.startswith("word"))
            # The word was erased from the line above, which keeps the a's and the space.
            self.assertEqual(rows[i - 1][:75].ljust(75), "a" * 70 + " " * 5)
            p.keys("Escape")
            time.sleep(0.3)
            # Out of the chat, the prompt takes the next key again.
            p.keys("n")
            p.wait_for("lay Game")

    def test_alt_d_runs_a_shell_and_the_screen_comes_back(self):
        with DoorDir() as d:
            p = self.start(d)
            p.keys("M-d")
            # The shell has the terminal now, in its normal mode.
            time.sleep(0.5)
            p.keys("echo IN-THE-SHELL", "Enter")
            p.wait_for("IN-THE-SHELL\n")
            p.keys("exit", "Enter")
            p.wait_for(PROMPT)
            end = time.time() + 5
            while "IN-THE-SHELL" in p.text() and time.time() < end:
                time.sleep(0.05)
            self.assertNotIn("IN-THE-SHELL", p.text())
            self.assertIn("Sysop dropping to Dos, please stand-by....", p.text())
            self.assertIn(TITLE, p.screen()[24])

    def test_status_off_shows_no_status_row_and_never_ends_for_time(self):
        with DoorDir() as d:
            # No time at all: with the status row off, the time is not enforced.
            p = local_logon(d, d.run, "STATUS OFF", "MAXTIME 0")
            p.wait_for(PROMPT)
            time.sleep(1.5)
            self.assertEqual(p.screen()[24].strip(), "")
            self.assertFalse(p.exited())
            p.keys("n")
            p.wait_for("lay Game")


class WaysOut(unittest.TestCase):
    def assert_terminal_back(self, d, p):
        self.assertTrue(d.terminal_was_restored(), d.read("STTY.OUT").decode())
        self.assertTrue(p.cursor_shown())

    def test_question_mark_shows_the_help_and_ends_before_any_drop_file(self):
        with DoorDir() as d:
            # The drop file named here is missing: reading it would end with an error.
            d.write("MOONFLIP.CTL", control_file("BBSTYPE DOORSYS"))
            p = d.run_then_stty("moonflip", "?")
            p.wait_for("Gatekeeper Hot-Key Help Info")
            assert_screen(p, "help-question-mark")
            p.keys("x")
            self.assertEqual(p.wait_exit(), 0)
            self.assertNotIn("DOOR.SYS", p.text())
            self.assert_terminal_back(d, p)

    def test_time_up_ends_with_code_0_and_the_terminal_back(self):
        with DoorDir() as d:
            p = local_logon(d, d.run_then_stty, "STATUS ON", "MAXTIME 0")
            self.assertEqual(p.wait_exit(), 0)
            self.assert_terminal_back(d, p)

    def test_a_run_time_error_gives_the_terminal_back(self):
        with DoorDir() as d:
            d.write("MOONFLIP.CFG", "many\r\nthree\r\nfive\r\nfifty\r\nlots\r\n")
            p = local_logon(d, d.run_then_stty, "STATUS ON")
            code = p.wait_exit()
            self.assertNotEqual(code, 0)
            p.wait_for(f"Runtime error {code} at")
            self.assert_terminal_back(d, p)


if __name__ == "__main__":
    unittest.main()
