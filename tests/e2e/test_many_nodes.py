"""Twenty nodes at once on one door directory: half reach it through a symbolic link, and where
the test runs as root a quarter run as another user. Each caller plays a game with a bet of its
own and leaves; every caller's record is then in the player table once, the top ten holds the
ten best balances, and the log that all of them share holds each node's start, game and end,
every line whole."""
import os
import re
import sys
import tempfile
import threading
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import BIN, DoorDir, Pane  # noqa: E402
from moonflip_steps import FREE, one_game_visit, players, settings, top_ten  # noqa: E402

NAMES = ["Alpha", "Bravo", "Charlie", "Delta", "Echo", "Foxtrot", "Golf", "Hotel", "India",
         "Juliet", "Kilo", "Lima", "Mike", "November", "Oscar", "Papa", "Quebec", "Romeo",
         "Sierra", "Tango"]
ENV = {"DOOR_PAUSE_SCALE": "0", "TERM": "xterm-256color", "LANG": "C.UTF-8"}
NOBODY = 65534
LOG_LINE = re.compile(r"^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d node (\d+) ([a-z]+): (.*)$")


class ManyNodes(unittest.TestCase):
    def test_twenty_nodes_at_once(self):
        as_root = os.geteuid() == 0
        if not as_root:
            print("\nnot root: every node runs as this user", file=sys.stderr)
        with DoorDir() as d, tempfile.TemporaryDirectory() as links:
            # No champion's bonus, so that every balance is the start, plus twice the bet for a
            # won round or less the bet for a lost one: with a bet of its own for each caller,
            # no two balances are alike.
            d.write("MOONFLIP.CFG", settings(bonus=0, rounds=1, start=1000))
            d.write("MOONFLIP.CTL", d.read("MOONFLIP.CTL") + b"LOGFILE moonflip.log\r\n")
            via_link = os.path.join(links, "door")
            os.symlink(d.path, via_link)
            # The directory is everyone's, and so are the files the door makes in it.
            os.chmod(d.path, 0o777)
            os.chmod(links, 0o755)

            balances = {}
            failures = []

            def visit(k):
                name = NAMES[k]
                try:
                    node = f"{k + 1}"
                    cwd = via_link if k % 2 else d.path
                    door = [os.path.join(BIN, "moonflip"), node, "/L"]
                    if as_root and k % 4 == 3:
                        door = ["setpriv", f"--reuid={NOBODY}", f"--regid={NOBODY}",
                                "--clear-groups", *door]
                    script = "umask 000; exec " + " ".join(door)
                    p = Pane(cwd, ["sh", "-c", script], ENV, 25, 80)
                    d.panes.append(p)
                    balances[f"{name} Node"], code = one_game_visit(p, name, k + 1, timeout=30)
                    if code != 0:
                        failures.append(f"{name}: exit code {code}\n{p.text()}")
                except AssertionError as e:
                    failures.append(f"{name}: {e}")

            threads = [threading.Thread(target=visit, args=(k,)) for k in range(len(NAMES))]
            for t in threads:
                t.start()
            for t in threads:
                t.join()
            self.assertEqual(failures, [])

            expected_names = sorted(f"{n} Node" for n in NAMES)
            table = [e[0] for e in players(d) if e[0] not in (" ", FREE.decode())]
            self.assertEqual(sorted(table), expected_names)  # each caller once
            self.assertEqual(len(set(balances.values())), len(NAMES), balances)
            best = sorted(balances.items(), key=lambda e: -e[1])[:10]
            self.assertEqual(top_ten(d), best)
            self.assertEqual([n for n in os.listdir(d.path) if n.endswith(".tmp")], [])

            # Every node's three lines, whole and in their order, and nothing else.
            log = d.read("moonflip.log").decode("latin-1")
            self.assertTrue(log.endswith("\n"))
            events = {}
            for line in log[:-1].split("\n"):
                m = LOG_LINE.match(line)
                self.assertTrue(m, f"not a whole line: {line!r}")
                events.setdefault(int(m.group(1)), []).append((m.group(2), m.group(3)))
            self.assertEqual(sum(len(e) for e in events.values()), 3 * len(NAMES))
            for k, name in enumerate(NAMES):
                node = events.get(k + 1, [])
                self.assertEqual([e[0] for e in node], ["start", "game", "end"], node)
                self.assertTrue(node[0][1].startswith(f"{name.upper()} NODE, Local, line local"))
                self.assertTrue(node[1][1].startswith(
                    f"{name} Node, 1 rounds, bet {k + 1}, balance {balances[f'{name} Node']}, "))
                self.assertEqual(node[2][1], "quit")


if __name__ == "__main__":
    unittest.main()
