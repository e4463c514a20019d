"""The game played at the keyboard: the board on a fresh directory, a whole game, the scores
screen, what leaving writes, a second visit, the daily limit and the month's reset."""
import os
import re
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import FROZEN, DoorDir  # noqa: E402
from moonflip_steps import (FREE, MONTHS, board_value, champion, day_stamp,  # noqa: E402
                            finish_game, leave, lines, play_game, players, row, settings, start,
                            top_ten, wait_menu)
from screens import assert_screen  # noqa: E402

BACK = "\u2593" * 5  # five card backs of code 178


class Game(unittest.TestCase):
    def test_fresh_directory_shows_the_board_with_the_default_champion(self):
        with DoorDir() as d:
            for f in ("MOONFLIP.TIM", "MOONFLIP.DAT", "MOONFLIP.USR", "CHAMPION.DAT"):
                self.assertFalse(os.path.exists(d.file(f)))
            p = start(d, faketime=FROZEN)
            self.assertTrue(row(p, 1).startswith("Moonflip! v3.0+"))
            for r in (6, 7, 8):
                line = row(p, r)
                for col in (10, 16, 22, 44, 50, 56, 67):
                    self.assertEqual(line[col - 1:col + 4], BACK, f"row {r} column {col}")
            self.assertIn("Bonus", row(p, 9)[66:71])
            self.assertIn("Moonflip Man with a 2000 Cumulative Total", row(p, 12))
            assert_screen(p, "board")
            # The month's files were created empty.
            self.assertEqual(d.read("MOONFLIP.TIM"), b"1\r\n")
            self.assertEqual(d.read("MOONFLIP.DAT"), (FREE + b"\r\n0\r\n") * 10)
            self.assertEqual(d.read("MOONFLIP.USR"), b" \r\n \r\n0\r\n" * 300)
            self.assertEqual(leave(p), 0)

    def test_whole_game_scores_and_leaving(self):
        with DoorDir() as d:
            d.write("MOONFLIP.CFG", settings(start=20000))
            # A champion with a score that any game beats.
            d.write("CHAMPION.DAT", "Old Timer\r\n-30000\r\n")
            # Pauses at a tenth, so that " End Of Game!" stays up for 200 ms.
            p = start(d, env={"DOOR_PAUSE_SCALE": "0.1"})
            self.assertIn("Old Timer with a -30000 Cumulative Total", row(p, 12))
            play_game(p, rounds=5, see_end=True)
            self.assertTrue(finish_game(p))
            name, total = champion(p)
            self.assertEqual(name, "Bob Jones")
            balance = board_value(p, "Balance")
            self.assertEqual(board_value(p, "Games played today"), 1)

            p.keys("s")
            p.wait_for("Press [ANY KEY] to Continue:")
            now = time.localtime()
            self.assertIn(f"For {MONTHS[now.tm_mon - 1]} {now.tm_year}", row(p, 3))
            entry = next(r for r in p.screen() if "Bob Jones" in r)
            self.assertIn(f"{balance:,}", entry)
            self.assertRegex(entry, r"\d{2},\d{3}")
            self.assertEqual(top_ten(d)[0], ("Bob Jones", balance))
            p.keys("x")
            wait_menu(p)

            self.assertEqual(leave(p), 0)
            self.assertEqual(top_ten(d)[0], ("Bob Jones", balance))
            self.assertEqual(top_ten(d)[1], (FREE.decode(), 0))
            table = players(d)
            self.assertEqual(table[0], ("Bob Jones", day_stamp(now), 1))
            self.assertEqual(table[1:], [(" ", " ", 0)] * 299)
            self.assertEqual(lines(d.read("CHAMPION.DAT")), [b"Bob Jones", str(total).encode()])

    def test_second_visit_finds_the_caller_and_the_daily_limit(self):
        with DoorDir() as d:
            d.write("MOONFLIP.CFG", settings(rounds=1, per_day=3))
            # Pauses at a fifth: the refusal stays up for 500 ms.
            slow = {"DOOR_PAUSE_SCALE": "0.2"}
            p = start(d, "bob", "jones", env=slow)
            for n in range(3):
                play_game(p, rounds=1)
                finish_game(p)
            self.assertEqual(board_value(p, "Games played today"), 3)
            p.keys("p")
            p.wait_for("Sorry you may only play 3 games per day!")
            wait_menu(p)
            balance = board_value(p, "Balance")
            self.assertEqual(leave(p), 0)

            # The same caller typed in another mixture of letter case.
            p = start(d, "bOB", "JoNeS", env=slow)
            self.assertEqual(board_value(p, "Balance"), balance)
            self.assertEqual(board_value(p, "Games played today"), 3)
            p.keys("p")
            p.wait_for("Sorry you may only play 3 games per day!")
            wait_menu(p)
            self.assertEqual(leave(p), 0)
            self.assertEqual([e for e in players(d) if e[0] != " "],
                             [("Bob Jones", day_stamp(time.localtime()), 3)])

    def test_first_start_of_a_new_month_resets_the_tables_but_keeps_the_champion(self):
        with DoorDir() as d:
            d.write("MOONFLIP.TIM", "12\r\n")
            # Without the reset the caller would have 5000 points and no game left today
            # (Tuesday the 5th: stamp 52).
            d.write("MOONFLIP.DAT", "Bob Jones\r\n5000\r\n" + ".........................\r\n0\r\n" * 9)
            d.write("MOONFLIP.USR", "Bob Jones\r\n52\r\n3\r\n" + " \r\n \r\n0\r\n" * 299)
            d.write("CHAMPION.DAT", "Ann Lee\r\n2600\r\n")
            # Real pauses, so that the reset message stays up long enough to be seen.
            p = start(d, env={"DOOR_PAUSE_SCALE": "1"}, faketime=FROZEN,
                      expect=[" Resetting game for new month. . ."], menu=False)
            self.assertEqual(d.read("MOONFLIP.TIM"), b"1\r\n")
            self.assertEqual(d.read("MOONFLIP.DAT"), (FREE + b"\r\n0\r\n") * 10)
            self.assertEqual(d.read("MOONFLIP.USR"), b" \r\n \r\n0\r\n" * 300)
            self.assertEqual(d.read("CHAMPION.DAT"), b"Ann Lee\r\n2600\r\n")
            p.keys("n")
            wait_menu(p)
            self.assertIn("Ann Lee with a 2600 Cumulative Total", row(p, 12))
            self.assertEqual(board_value(p, "Balance"), 1000)
            self.assertEqual(board_value(p, "Games played today"), 0)
            p.keys("s")
            p.wait_for("Press [ANY KEY] to Continue:")
            self.assertIn("For January 2027", row(p, 3))
            assert_screen(p, "scores")
            p.keys("x")
            wait_menu(p)

    def test_the_farewell_is_the_last_screen(self):
        with DoorDir() as d:
            # Real pauses, long enough to see the farewell before the door ends.
            p = start(d, env={"DOOR_PAUSE_SCALE": "3"}, faketime=FROZEN)
            p.keys("q")
            p.wait_for("Press [ANY KEY] to Continue:", timeout=20)
            p.keys("x")
            p.wait_for("Returning to BBS . . .", timeout=20)
            assert_screen(p, "farewell")
            self.assertEqual(p.wait_exit(timeout=20), 0)

    def test_instructions_come_a_page_at_a_time_then_the_menu(self):
        with DoorDir() as d:
            p = start(d, faketime=FROZEN, menu=False)
            p.keys("y")
            p.wait_for("Continue,Stop,Non-stop ?")
            assert_screen(p, "instructions-1")
            # Any key but S and N shows the rest over the erased prompt.
            p.keys("c")
            p.wait_for("Press [ANY KEY] to Continue:")
            assert_screen(p, "instructions-2")
            p.keys("x")
            wait_menu(p)


if __name__ == "__main__":
    unittest.main()
