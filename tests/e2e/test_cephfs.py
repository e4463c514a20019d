"""Twenty nodes on one door directory on CephFS mounted twice with ceph-fuse, as by two machines
(client.m1 and client.m2): ten through each mount, the second mount's nodes under a host name of
their own, for several rounds of callers. Each caller plays a game with a bet of its own and
leaves; then every caller of every round is in the player table once, the top ten holds the ten
best balances on both mounts, no visit ended with a run-time error and no temporary is left.
The MDS runs with the tick the sysop's guide gives for CephFS."""
import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from ceph import GUIDE_MDS_OPTIONS, FileSystem, missing  # noqa: E402
from moonflip_steps import FREE, players, top_ten  # noqa: E402
from test_shared_volume import NAMES, Directory, all_at_once, node_visit, shared_door  # noqa: E402

ROUNDS = ["", "son", "ley"]  # each round's callers: the first names with this ending


class CephFsDirectory(unittest.TestCase):
    def setUp(self):
        why = missing()
        if why:
            self.fail(why)

    def test_twenty_nodes_for_several_rounds(self):
        with FileSystem(mds_options=GUIDE_MDS_OPTIONS) as fs:
            print(f"\nCephFS cluster up and mounted twice in {fs.started_in:.1f} s",
                  file=sys.stderr)
            dirs = [os.path.join(m, "door") for m in fs.mounts]
            shared_door(dirs)
            balances, failures = {}, []
            for ending in ROUNDS:
                t0 = time.time()
                panes = []
                all_at_once([lambda k=k, n=n: node_visit(dirs, k, n + ending, panes, balances,
                                                         failures)
                             for k, n in enumerate(NAMES)], panes)
                print(f"a round of {len(NAMES)} visits in {time.time() - t0:.1f} s",
                      file=sys.stderr)
            self.assertEqual(failures, [])
            everyone = sorted(f"{n}{e} Node" for e in ROUNDS for n in NAMES)
            # Callers of one node in different rounds bet alike and may tie: the top ten holds
            # the ten best balances, each beside a caller who left with it.
            best = sorted(balances.values(), reverse=True)[:10]
            for d in dirs:  # both machines see every commit
                table = [e[0] for e in players(Directory(d)) if e[0] not in (" ", FREE.decode())]
                self.assertEqual(sorted(table), everyone)
                ten = top_ten(Directory(d))
                self.assertEqual([b for _, b in ten], best)
                self.assertEqual([balances.get(name) for name, _ in ten], best)
                self.assertEqual([n for n in os.listdir(d) if n.endswith(".tmp")], [])


if __name__ == "__main__":
    unittest.main()
