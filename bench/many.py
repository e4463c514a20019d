"""Many nodes on one machine. N doors started at once in one shared door directory, each with a
remote caller of its own (one selector over every caller's socket): the time from each door's
exec to its menu arriving at its caller (the caller answers the instructions offer at once), then
their total CPU over measuring windows and their memory. And twenty nodes playing at once in one
directory, each game followed by S, whose commit takes the lock: commits per second, and the
waits for the lock as strace -T times each F_SETLKW of the doors."""
import os
import re
import resource
import selectors
import shutil
import subprocess
import time

from nodes import RemoteNode, cpu_ns, make_door_dir, pss_kb, status, strace_wrapper, \
    write_dorinfo
from table import Section, quantile

TARGET_MACHINE = ("< 5 % of the machine", lambda v: v < 5)
TARGET_RSS = ("<= 4 MiB", lambda v: v <= 4.0)
LOCKING = re.compile(r"^(?:\d+\s+)?(\d+\.\d+) fcntl\(\d+, (F_SETLKW?), \{l_type=(F_WRLCK|F_UNLCK)"
                     r".*<(\d+\.\d+)>\s*$")


def lock_times(trace_file):
    """From a door's strace -ttt -T of fcntl: each wait for the lock (F_SETLKW) and each time
    it was held (from that call's return to the unlocking F_SETLK), in milliseconds."""
    waits, holds = [], []
    taken = None
    with open(trace_file) as f:
        for line in f:
            m = LOCKING.match(line)
            if not m:
                continue
            start, call, kind, took = float(m.group(1)), m.group(2), m.group(3), float(m.group(4))
            if call == "F_SETLKW" and kind == "F_WRLCK":
                waits.append(1000 * took)
                taken = start + took
            elif kind == "F_UNLCK" and taken is not None:
                holds.append(1000 * (start - taken))
                taken = None
    return waits, holds


def raise_descriptor_limit(needed):
    """Lets the bench hold a caller's socket for every node, as a sysop raises the limit for a
    machine of many nodes: the hard limit too where the bench may (as root), else as far as the
    hard limit goes. Returns how many nodes fit."""
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    want = needed + 16  # the bench's own descriptors besides the sockets
    if hard != resource.RLIM_INFINITY and want > hard:
        try:
            resource.setrlimit(resource.RLIMIT_NOFILE, (want, want))
            soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
        except (ValueError, OSError):
            pass
    if hard != resource.RLIM_INFINITY:
        want = min(want, hard)
    if want > soft:
        resource.setrlimit(resource.RLIMIT_NOFILE, (want, hard))
    return max(0, resource.getrlimit(resource.RLIMIT_NOFILE)[0] - 16)


def prepared_door_dir(ctx, name, where=None, **settings):
    """A shared door directory (in the bench's work directory, or in where) in which one visit
    has made the month's files, as on a BBS that has run the door before."""
    path = make_door_dir(os.path.join(where or ctx.work, name), **settings)
    node = RemoteNode(ctx.binary, path, write_dorinfo(os.path.join(path, "drop-first")))
    node.wait_prompt()
    node.answer(b"n")
    node.close()
    return path


class Crowd:
    """Callers of many doors, served by one selector. on_prompt(node, prompt, t) is called
    whenever what a caller received ends with a prompt."""

    def __init__(self, on_prompt):
        self.selector = selectors.DefaultSelector()
        self.on_prompt = on_prompt
        self.nodes = []

    def add(self, node):
        self.nodes.append(node)
        self.selector.register(node.sock, selectors.EVENT_READ, node)

    def pump(self, timeout):
        for key, _ in self.selector.select(timeout):
            node = key.data
            t = node.take()
            if t is None:
                if node.gone:
                    self.selector.unregister(node.sock)
                continue
            prompt = node.ends_with()
            if prompt:
                self.on_prompt(node, prompt, t)

    def run_until(self, done, timeout, what):
        end = time.perf_counter() + timeout
        while not done():
            if time.perf_counter() > end:
                raise RuntimeError(f"{what}: not done in {timeout} s")
            self.pump(0.05)

    def close(self):
        for node in self.nodes:
            if not node.gone:
                self.selector.unregister(node.sock)
            node.sock.close()
        end = time.perf_counter() + 60
        for node in self.nodes:
            try:
                node.proc.wait(max(0.1, end - time.perf_counter()))
            except subprocess.TimeoutExpired:
                node.proc.kill()
                node.proc.wait(10)


def start_crowd(ctx, door_dir, n, tag, wrapper_for=lambda k: (), dir_for=None):
    """Starts n doors at once (wrapper_for(k) in front of door k; door k in dir_for(k) when
    given, else all in door_dir) and brings each to the menu; the crowd and, per node, its
    seconds from exec to the instructions offer and to the menu."""
    dir_for = dir_for or (lambda k: door_dir)
    times = {}

    def on_prompt(node, prompt, t):
        if prompt == "offer" and node not in times:
            times[node] = [t - node.t_exec, None]
            node.sock.sendall(b"n")
        elif prompt == "menu" and node in times and times[node][1] is None:
            times[node][1] = t - node.t_exec

    drops = [write_dorinfo(os.path.join(dir_for(k), "nodes", f"{tag}{k}"), first=f"NODE{k}",
                           last=tag.upper()) for k in range(n)]
    crowd = Crowd(on_prompt)
    try:
        for k, drop in enumerate(drops):
            crowd.add(RemoteNode(ctx.binary, dir_for(k), drop, wrapper=wrapper_for(k),
                                 keep_all=False))
            crowd.pump(0)  # arrivals are timed while the others start
        crowd.run_until(lambda: sum(1 for v in times.values() if v[1] is not None) == n,
                        max(60, n / 5), f"{n} doors to the menu")
    except BaseException:
        crowd.close()
        raise
    return crowd, [times[node] for node in crowd.nodes]


def sample(pid):
    """When, and the process's CPU nanoseconds and voluntary context switches then."""
    return (time.perf_counter(), cpu_ns(pid), status(pid)["voluntary_ctxt_switches"])


def many_idle(ctx, n, sections):
    p = ctx.params
    fits = raise_descriptor_limit(n)
    if fits < n:
        ctx.warn(f"only {fits} descriptors for callers: {n} nodes become {fits}")
        n = fits
    door_dir = prepared_door_dir(ctx, f"many-{n}")
    t0 = time.perf_counter()
    crowd, times = start_crowd(ctx, door_dir, n, f"n{n}-")
    all_there = time.perf_counter() - t0
    try:
        pids = [node.pid for node in crowd.nodes]
        time.sleep(1.0)
        shares, wakes = [], []
        for _ in range(p.many_windows):
            # Each node's figures over its own interval: reading a thousand nodes takes a while.
            before = {pid: sample(pid) for pid in pids}
            time.sleep(p.many_window)
            after = {pid: sample(pid) for pid in pids}
            rates = [[(a - b) / (after[i][0] - before[i][0])
                      for a, b in zip(after[i][1:], before[i][1:])] for i in pids]
            shares.append(100 * sum(r[0] for r in rates) / 1e9)
            wakes.append(60 * sum(r[1] for r in rates) / n)
        mem = [status(pid) for pid in pids]
        pss = [pss_kb(pid) or 0 for pid in pids]
        for node in crowd.nodes:
            if node.gone:
                raise RuntimeError("a door ended while its caller waited at the menu")
    finally:
        crowd.close()

    s = Section(f"4. {n} idle nodes started at once in one door directory, each with its "
                f"caller at the menu ({p.many_windows} window(s) of {p.many_window:.0f} s)")
    s.add("total CPU, % of one core", shares, "%", 3)
    s.add(f"total CPU, % of the machine ({ctx.cores} cores)",
          [v / ctx.cores for v in shares], "%", 3, target=TARGET_MACHINE)
    s.add("wake-ups per node per minute", wakes, "", 1)
    s.add("total VmRSS", [sum(m["VmRSS"] for m in mem) / 1024], "MiB", 1)
    s.add("total PSS (what the nodes take together)", [sum(pss) / 1024], "MiB", 1)
    s.add("VmRSS per node", [m["VmRSS"] / 1024 for m in mem], "MiB", 2, target=TARGET_RSS)
    s.add("PSS per node", [v / 1024 for v in pss], "MiB", 2)
    menu = [1000 * t[1] for t in times]
    spread = f"p99 {quantile(menu, 0.99):.1f}, max {max(menu):.1f}"
    s.add("start-up, exec to the menu at the caller", menu, "ms", 1, spread=spread)
    s.add("all nodes at the menu, from the first exec", [all_there], "s", 2)
    sections.append(s)


class Player:
    """One caller's round of play from the menu: P, bet 1, the three cards, no bonus card (a
    game is one round), then S, whose commit takes the lock, and a key back to the board."""

    def __init__(self, commits):
        self.commits = commits  # (arrival, seconds) of each S's scores screen
        self.card = 0
        self.doing = ""
        self.sent = None

    def key(self, prompt, t):
        """The key for the prompt that arrived at t."""
        if prompt == "menu":
            self.doing = "scores" if self.doing == "game" else "game"
            return b"s" if self.doing == "scores" else b"p"
        if prompt == "continue":  # the scores screen, or a new champion's
            if self.doing == "scores":
                self.commits.append((t, t - self.sent))
                self.doing = "board"
            return b"x"
        if prompt == "bet":
            self.card = 0
            return b"1\r"
        if prompt == "round":
            self.card += 1
            return str(self.card).encode()
        if prompt == "bonus":
            return b"n"
        raise RuntimeError(f"a player met the prompt {prompt!r}")


def lock_contention(ctx, sections, door_dirs=None, before=lambda k: [], title=None, n=None):
    """n callers (twenty unless given) play at once in one directory for each window, each as
    fast as the door answers it. With door_dirs, node k runs in door_dirs[k % len(door_dirs)]
    (one directory seen through several mounts) behind the command before(k)."""
    p = ctx.params
    n = n or p.lock_nodes
    door_dirs = door_dirs or [prepared_door_dir(ctx, "lock" if n == 20 else f"lock{n}", rounds=1)]
    traces = os.path.join(ctx.work, "lock-traces")
    shutil.rmtree(traces, ignore_errors=True)
    os.makedirs(traces, exist_ok=True)

    def trace(k):
        return os.path.join(traces, f"door{k}.strace")

    def wrapper_for(k):
        return [*before(k), *strace_wrapper(trace(k), "-ttt", "-T", "-e", "trace=fcntl")]

    crowd, _ = start_crowd(ctx, door_dirs[0], n, "lock", wrapper_for,
                           dir_for=lambda k: door_dirs[k % len(door_dirs)])
    commits = []
    players = {node: Player(commits) for node in crowd.nodes}

    def play(node, prompt, t):
        player = players[node]
        key = player.key(prompt, t)
        player.sent = time.perf_counter()
        node.sock.sendall(key)

    rates = []
    try:
        crowd.on_prompt = play
        for node in crowd.nodes:
            play(node, "menu", time.perf_counter())
        for _ in range(p.lock_windows):
            before = len(commits)
            w0 = time.perf_counter()
            while time.perf_counter() - w0 < p.lock_window:
                crowd.pump(0.05)
            rates.append((len(commits) - before) / (time.perf_counter() - w0))
        crowd.on_prompt = lambda *_: None
    finally:
        crowd.close()
    waits, holds = [], []
    for k in range(n):
        w, h = lock_times(trace(k))
        waits += w
        holds += h
    s = Section(title or f"4. {n} nodes playing at once in one door directory, commits under "
                f"the lock ({p.lock_windows} window(s) of {p.lock_window:.0f} s; the doors under "
                "strace -ttt -T -e trace=fcntl)")
    s.note("each caller sends its next key as soon as an answer is complete, so the lock is "
           f"kept busy: its waits are those of a queue of {n}")
    s.add("commits per second, all nodes together", rates, "/s", 1)
    answers = [1000 * a for _, a in commits]
    if answers:
        s.add("S (commit and scores screen) answer time", answers, "ms", 2,
              spread=f"p99 {quantile(answers, 0.99):.2f}, max {max(answers):.2f}")
    if waits:
        s.add("wait for the lock (F_SETLKW)", waits, "ms", 3,
              spread=f"p99 {quantile(waits, 0.99):.3f}, longest {max(waits):.3f}")
    if holds:
        s.add("lock held (F_SETLKW's return to F_UNLCK)", holds, "ms", 3,
              spread=f"p99 {quantile(holds, 0.99):.3f}, longest {max(holds):.3f}")
    sections.append(s)


def measure(ctx):
    sections = []
    for n in ctx.params.many:
        ctx.progress(f"many nodes: {n}")
        many_idle(ctx, n, sections)
    for n in ctx.params.lock_crowds:
        ctx.progress(f"many nodes: {n} playing")
        lock_contention(ctx, sections, n=n)
    return sections

