"""Two nodes on one door directory: commits made at interleaved times keep both callers, and a
node waiting at its scores screen holds no lock that would stop the other."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import DoorDir  # noqa: E402
from moonflip_steps import (FREE, champion, finish_game, leave, play_game, players,  # noqa: E402
                            settings, start, top_ten, wait_menu)


def names(table):
    return sorted(entry[0] for entry in table if entry[0] not in (" ", FREE.decode()))


class Nodes(unittest.TestCase):
    def test_interleaved_commits_keep_both_callers(self):
        with DoorDir() as d:
            d.write("MOONFLIP.CFG", settings(start=1000))
            # Both visits load the tables before either commits.
            ann = start(d, "ann", "lee", args=("1", "/L"))
            bob = start(d, "bob", "jones", args=("2", "/L"))

            # Ann looks at the scores and stays on that screen, waiting for a key, while Bob
            # commits his own view: no lock is held across the wait.
            ann.keys("s")
            ann.wait_for("Press [ANY KEY] to Continue:")
            bob.keys("s")
            bob.wait_for("Press [ANY KEY] to Continue:")
            bob.wait_for("Ann Lee")
            self.assertEqual(names(top_ten(d)), ["Ann Lee", "Bob Jones"])
            ann.keys("x")
            bob.keys("x")
            wait_menu(ann)
            wait_menu(bob)

            # Ann leaves first, then Bob, who loaded the player table before Ann wrote it.
            self.assertEqual(leave(ann), 0)
            self.assertEqual(names(players(d)), ["Ann Lee"])
            self.assertEqual(leave(bob), 0)
            self.assertEqual(names(players(d)), ["Ann Lee", "Bob Jones"])
            self.assertEqual(names(top_ten(d)), ["Ann Lee", "Bob Jones"])
            self.assertFalse(os.path.exists(d.file("CHAMPION.DAT")))

    def test_the_later_higher_champion_is_not_overwritten(self):
        with DoorDir() as d:
            # One round a game, and a champion any total beats: both callers are crowned.
            d.write("MOONFLIP.CFG", settings(rounds=1))
            d.write("CHAMPION.DAT", "Old Timer\r\n-30000\r\n")
            ann = start(d, "ann", "lee", args=("1", "/L"))
            bob = start(d, "bob", "jones", args=("2", "/L"))
            totals = {}
            for name, p in (("Ann Lee", ann), ("Bob Jones", bob)):
                play_game(p, rounds=1)
                self.assertTrue(finish_game(p))
                self.assertEqual(champion(p)[0], name)
                totals[name] = champion(p)[1]
            # Whoever leaves first writes the file; the second replaces it only with a higher
            # score.
            self.assertEqual(leave(ann), 0)
            self.assertEqual(d.read("CHAMPION.DAT"), f"Ann Lee\r\n{totals['Ann Lee']}\r\n".encode())
            self.assertEqual(leave(bob), 0)
            best = "Bob Jones" if totals["Bob Jones"] > totals["Ann Lee"] else "Ann Lee"
            self.assertEqual(d.read("CHAMPION.DAT"), f"{best}\r\n{totals[best]}\r\n".encode())


if __name__ == "__main__":
    unittest.main()
