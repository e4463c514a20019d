"""Two nodes of the Windows door at once in one door directory, each with its own drop
directory and caller: both load the tables before either commits, and both callers' standings
are kept."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from wine import WineNode, door32_door, skip_unless_built  # noqa: E402

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from caller import ANY_KEY, INSTRUCTIONS, MENU_IN_STREAM, leave_from_menu  # noqa: E402
from harness import DoorDir  # noqa: E402
from moonflip_steps import FREE, players, top_ten  # noqa: E402


def names(table):
    return sorted(entry[0] for entry in table if entry[0] not in (" ", FREE.decode()))


def to_menu(c):
    c.wait_for(INSTRUCTIONS, timeout=60)
    c.send("n")
    c.wait_for(MENU_IN_STREAM, since=len(c.received))


class Nodes(unittest.TestCase):
    def test_two_nodes_in_one_directory_keep_both_callers(self):
        with DoorDir() as d:
            door32_door(d)
            ann = WineNode(d, node=1, name="Ann Lee", drop_dir=d.file("node1"))
            bob = WineNode(d, node=2, name="Bob Jones", drop_dir=d.file("node2"))
            try:
                to_menu(ann)
                to_menu(bob)
                # Ann commits her view of the scores; Bob, who loaded the tables before it,
                # sees her in his.
                mark = len(ann.received)
                ann.send("s")
                ann.wait_for(ANY_KEY, since=mark)
                ann.send("x")
                mark = len(bob.received)
                bob.send("s")
                bob.wait_for("Ann Lee", since=mark)
                bob.send("x")
                self.assertEqual(leave_from_menu(ann), 0)
                self.assertEqual(names(players(d)), ["Ann Lee"])
                self.assertEqual(leave_from_menu(bob), 0)
                self.assertEqual(names(players(d)), ["Ann Lee", "Bob Jones"])
                self.assertEqual(names(top_ten(d)), ["Ann Lee", "Bob Jones"])
            finally:
                ann.close()
                bob.close()


if __name__ == "__main__":
    skip_unless_built("moonflip")
    unittest.main()
