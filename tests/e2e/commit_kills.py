"""One commit of four files (three written, one deleted) killed at each of its system calls in
turn, by strace's fault injection: the next holder of the lock, on each of the directory's views,
finds all four files as they were before the commit or all as the commit made them, and the next
commit leaves no temporary. The commit is the door's own code (tests/tools/commit_probe.cpp)."""
import os
import subprocess

from harness import BIN

PROBE = os.environ.get("MOONFLIP_COMMIT_PROBE", os.path.join(BIN, "tests", "commit_probe"))
# Every call a commit changes the directory with: the temporaries' writes and flushes, the record's
# writes, cuts and flushes, the renames, the directory's flushes and the delete.
CALLS = ("write", "fsync", "pwrite64", "ftruncate", "fdatasync", "rename", "unlink")
FILES = ("MOONFLIP.DAT", "MOONFLIP.USR", "CHAMPION.DAT", "MOONFLIP.TIM")
OLD = {"MOONFLIP.DAT": "old MOONFLIP.DAT", "MOONFLIP.USR": "old MOONFLIP.USR",
       "CHAMPION.DAT": "old CHAMPION.DAT", "MOONFLIP.TIM": "old"}
NEW = {"MOONFLIP.DAT": "new MOONFLIP.DAT", "MOONFLIP.USR": "new MOONFLIP.USR",
       "CHAMPION.DAT": "new CHAMPION.DAT", "MOONFLIP.TIM": None}


def probe(where, *args, before=()):
    return subprocess.run([*before, PROBE, *args], cwd=where, capture_output=True, text=True,
                          timeout=120)


def files_seen(where):
    """The four files as the next holder of the lock reads them through this view."""
    r = probe(where, "read")
    if r.returncode != 0:
        raise AssertionError(f"the next holder failed: {r.returncode} {r.stderr}")
    seen = {}
    for line in r.stdout.splitlines():
        name, _, bytes_ = line.partition("=")
        seen[name] = None if bytes_ == "-" else bytes_
    return seen


def temporaries(where):
    return [n for n in os.listdir(where) if n.endswith(".tmp")]


def kill_at_each_call(test, views, fresh):
    """views(k) gives the k-th run's directory as seen by the killed writer first, then by the
    others; fresh(path) empties it. Returns the number of kill points met."""
    killed = 0
    k = 0
    for call in CALLS:
        n = 1
        while True:
            dirs = views(k)
            k += 1
            fresh(dirs[0])
            r = probe(dirs[0], "write", "old")
            test.assertEqual(r.returncode, 0, r.stderr)
            strace = ["strace", "-f", "-o", "/dev/null", "-e", f"trace={call}",
                      "-e", f"inject={call}:signal=KILL:when={n}"]
            r = probe(dirs[0], "write", "new", before=strace)
            if r.returncode == 0:
                break  # the commit makes fewer such calls
            label = f"killed at {call} {n}"
            test.assertIn(r.returncode, (-9, 128 + 9), f"{label}: {r.stderr}")
            killed += 1
            # The other views first: the one that finds the commit half done finishes it.
            for d in [*dirs[1:], dirs[0]]:
                seen = files_seen(d)
                test.assertIn(seen, (OLD, NEW), f"{label}, seen from {d}")
            r = probe(dirs[0], "write", "next")
            test.assertEqual(r.returncode, 0, f"{label}, the next commit: {r.stderr}")
            for d in dirs:
                test.assertEqual(temporaries(d), [], f"{label}, {d}")
            n += 1
        test.assertGreater(n, 1, f"the commit made no {call} call")
    return killed
