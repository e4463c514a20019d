"""Twenty nodes on one door directory on a GlusterFS volume mounted twice, as by two machines: ten
through each mount, the second mount's nodes under a host name of their own. Each caller plays a
game with a bet of its own and leaves; every caller is then in the player table once and the top
ten holds the ten best balances, no visit ended with a run-time error and no temporary is left.
Once at the volume's defaults, once with the three client caches that serve old copies off."""
import errno
import os
import shutil
import sys
import threading
from concurrent.futures import ThreadPoolExecutor
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from commit_kills import kill_at_each_call  # noqa: E402
from gluster import Volume, missing  # noqa: E402
from harness import BIN, SCREENS, DoorDir, Pane  # noqa: E402
from test_crash import KILLED, check_next_visit, killed_visit  # noqa: E402
from moonflip_steps import FREE, one_game_visit, players, settings, top_ten  # noqa: E402

NAMES = ["Alpha", "Bravo", "Charlie", "Delta", "Echo", "Foxtrot", "Golf", "Hotel", "India",
         "Juliet", "Kilo", "Lima", "Mike", "November", "Oscar", "Papa", "Quebec", "Romeo",
         "Sierra", "Tango"]
ENV = {"DOOR_PAUSE_SCALE": "0", "TERM": "xterm-256color", "LANG": "C.UTF-8"}
CACHES_OFF = {"performance.stat-prefetch": "off", "performance.quick-read": "off",
              "performance.open-behind": "off"}


class Directory:
    """The door directory as seen through one mount (what players() and top_ten() read)."""

    def __init__(self, path):
        self.path = path

    def read(self, name):
        # A reader on the share meets a handle gone stale (or the file missing for a moment)
        # while its client catches up with a rename made through the other mount, as the door
        # does; it reads again.
        for attempt in range(50):
            try:
                with open(os.path.join(self.path, name), "rb") as f:
                    return f.read()
            except OSError as e:
                if e.errno not in (errno.ESTALE, errno.ENOENT) or attempt == 49:
                    raise
                time.sleep(0.1)


def shared_door(dirs):
    """The door directory dirs[0] made on the share, seen through every mount as dirs: the
    screens and settings for games of one round."""
    os.makedirs(dirs[0])
    for f in os.listdir(SCREENS):
        shutil.copy(os.path.join(SCREENS, f), dirs[0])
    with open(os.path.join(dirs[0], "MOONFLIP.CFG"), "wb") as f:
        f.write(settings(bonus=0, rounds=1, start=1000).encode())


def node_visit(dirs, k, name, panes, balances, failures):
    """Caller name on node k + 1 through mount k % 2 (the second mount's nodes under a host name
    of their own): a game with a bet of k + 1, then leaving. The balance goes in balances under
    the caller's name, what went wrong in failures; returns the exit code (None if the visit
    failed)."""
    side = k % 2
    door = f"exec {os.path.join(BIN, 'moonflip')} {k + 1} /L"
    if side:
        argv = ["unshare", "-u", "sh", "-c", f"hostname moonflip-b; {door}"]
    else:
        argv = ["sh", "-c", door]
    try:
        p = Pane(dirs[side], argv, ENV, 25, 80)
        panes.append(p)
        balances[f"{name} Node"], code = one_game_visit(p, name, k + 1, timeout=60)
        if code != 0:
            failures.append(f"{name}: exit code {code}\n{p.text()}")
        return code
    except AssertionError as e:
        failures.append(f"{name}: {e}")
        return None


def all_at_once(visits, panes):
    """Runs every visit (a function of no arguments) on a thread of its own at once and waits
    for them all; then closes the panes they opened."""
    threads = [threading.Thread(target=v) for v in visits]
    try:
        for t in threads:
            t.start()
        for t in threads:
            t.join()
    finally:
        for p in panes:
            p.close()


class VolumeDoorDir(DoorDir):
    """A door directory on the volume, seen through one mount; the other mount's view shares it."""

    def __init__(self, path, create):
        self.path = path
        self.panes = []
        if create:
            os.makedirs(path)
            for f in os.listdir(SCREENS):
                shutil.copy(os.path.join(SCREENS, f), path)

    def __exit__(self, *exc):
        for p in self.panes:
            p.close()

    read = Directory.read


class SharedVolume(unittest.TestCase):
    def setUp(self):
        why = missing()
        if why:
            self.fail(why)

    def twenty_nodes(self, options):
        with Volume(options) as v:
            self.round_of_twenty(v, "door")

    def round_of_twenty(self, v, sub, codes=None):
        """Twenty callers at once in the directory sub of the volume, ten through each mount;
        then both mounts show every one of them and the ten best balances. The exit code of
        each visit is put in codes."""
        dirs = [os.path.join(m, sub) for m in v.mounts]
        shared_door(dirs)
        balances, failures, panes = {}, [], []
        codes = [] if codes is None else codes

        def visit(k):
            code = node_visit(dirs, k, NAMES[k], panes, balances, failures)
            if code is not None:
                codes.append(code)

        all_at_once([lambda k=k: visit(k) for k in range(len(NAMES))], panes)
        self.assertEqual(failures, [])
        for d in dirs:  # both machines see every commit
            table = [e[0] for e in players(Directory(d)) if e[0] not in (" ", FREE.decode())]
            self.assertEqual(sorted(table), sorted(f"{n} Node" for n in NAMES))
            best = sorted(balances.items(), key=lambda e: -e[1])[:10]
            self.assertEqual(top_ten(Directory(d)), best)
            self.assertEqual([n for n in os.listdir(d) if n.endswith(".tmp")], [])

    def test_killed_at_each_flush_and_rename(self):
        """A visit through the first mount killed at each flush and rename: the next visit on
        each side finds whole files, commits, and leaves no temporary."""
        calls = [("fsync", n) for n in (1, 2, 3, 4)] + [("fdatasync", n) for n in (1, 2, 3)] + \
                [("rename", n) for n in (1, 2, 3, 4)]
        with Volume() as v:
            def one(point):
                call, n = point
                sub = f"door-{call}-{n}"
                with VolumeDoorDir(os.path.join(v.mounts[0], sub), True) as d, \
                        VolumeDoorDir(os.path.join(v.mounts[1], sub), False) as other:
                    d.write("MOONFLIP.CFG", settings(rounds=1))
                    code = killed_visit(d, call, n)
                    self.assertEqual(code, KILLED, f"{call} {n}")
                    check_next_visit(self, d, f"killed at {call} {n}, first mount")
                    check_next_visit(self, other, f"killed at {call} {n}, second mount")
                    self.assertEqual([f for f in os.listdir(d.path) if f.endswith(".tmp")], [])
            with ThreadPoolExecutor(max_workers=6) as pool:
                list(pool.map(one, calls))

    def test_a_commit_killed_at_each_call_seen_from_both_mounts(self):
        """A commit of several files through the first mount killed at each write, flush, rename
        and delete: the next holder through the second mount, then through the first, finds all
        of the commit or none of it, and the next commit leaves no temporary."""
        with Volume() as v:
            def views(k):
                sub = f"commit-{k}"
                os.makedirs(os.path.join(v.mounts[0], sub))
                return [os.path.join(m, sub) for m in v.mounts]
            killed = kill_at_each_call(self, views, lambda path: None)
            print(f"\ncommit of four files on the volume: killed at each of its {killed} calls",
                  file=sys.stderr)

    def test_defaults(self):
        self.twenty_nodes({})

    def test_caches_off(self):
        self.twenty_nodes(CACHES_OFF)

    def test_storm_at_defaults(self):
        """Rounds of twenty callers at once, each round in a directory of its own, at the
        volume's defaults: no visit is refused for an old copy served by the share. STORM_VISITS
        sets the number of visits (by hand: 1000)."""
        visits = int(os.environ.get("STORM_VISITS", "100"))
        done, failed = [], []
        with Volume() as v:
            t0 = time.time()
            for r in range(max(1, visits // len(NAMES))):
                try:
                    self.round_of_twenty(v, f"storm{r}", done)
                except AssertionError as e:  # the other rounds are still counted
                    failed.append(f"round {r}: {str(e)[:3000]}")
            print(f"\n{len(done)} storm visits at the volume's defaults in "
                  f"{time.time() - t0:.0f} s: {done.count(100)} refused with run-time error "
                  f"100, {sum(1 for c in done if c != 0)} not ended with 0, "
                  f"{len(failed)} round(s) failed", file=sys.stderr)
        self.assertEqual(failed, [])


if __name__ == "__main__":
    unittest.main()
