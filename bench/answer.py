"""Answer time: a remote caller plays from the menu, one key at a time, and times each key from
the moment it leaves the caller's socket to the arrival of the last byte of the screen it
brings. A screen is complete when what arrived ends with one of the door's prompts and nothing
more comes for a quiet time, which is not counted."""
import os

from nodes import RemoteNode, make_door_dir, status, write_dorinfo
from table import Section, quantile

TARGET_P99 = ("<= 25 ms", lambda v: v <= 25)
QUIET = 0.03

MENU_KEYS = [(b"x", "board again (a key the menu does not take)"),
             (b"i", "instructions offer (I)"),
             (b"s", "scores screen (S: a commit under the lock)"),
             (b"p", "bet prompt (P)")]


class Player:
    """Chooses each key from the prompt the door last ended with, so that the keys go round
    the menu's answers and whole games: bet 1, turn the three cards, decline the bonus card."""

    def __init__(self):
        self.menu_turn = 0
        self.card = 0
        self.last_kind = ""

    def next_key(self, prompt):
        if prompt == "menu":
            key, kind = MENU_KEYS[self.menu_turn % len(MENU_KEYS)]
            self.menu_turn += 1
        elif prompt == "offer":
            key, kind = b"n", "board after the instructions offer (N)"
        elif prompt == "continue":
            after = "scores" if self.last_kind.startswith("scores") else "champion's screen"
            key, kind = b"x", f"board after the {after} (any key)"
        elif prompt == "bet":
            key, kind = b"1\r", "first round (bet 1, Enter)"
            self.card = 0
        elif prompt == "round":
            self.card = self.card % 3 + 1
            key = str(self.card).encode()
            kind = "card turn (1, 2)" if self.card < 3 else "bonus card offer (third card)"
        elif prompt == "bonus":
            key, kind = b"n", "computer's turn and the next round or the menu (N)"
        else:
            raise RuntimeError(f"no key for the prompt {prompt!r}")
        self.last_kind = kind
        return key, kind


def one_run(ctx, run, keys):
    door_dir = make_door_dir(os.path.join(ctx.work, f"answer-{run}"))
    drop = write_dorinfo(os.path.join(door_dir, "drop"))
    node = RemoteNode(ctx.binary, door_dir, drop)
    times = []  # (kind, seconds)
    try:
        prompt, _ = node.wait_prompt()
        prompt, _ = node.answer(b"n")
        player = Player()
        while len(times) < keys:
            key, kind = player.next_key(prompt)
            prompt, seconds = node.answer(key, QUIET)
            times.append((kind, seconds))
        peak = status(node.pid)["VmHWM"] / 1024
    finally:
        node.close()
    return times, peak


def measure(ctx):
    p = ctx.params
    results = [one_run(ctx, r, p.answer_keys) for r in range(p.answer_runs)]
    runs = [times for times, _ in results]
    total = sum(len(r) for r in runs)
    s = Section(f"2. Answer time, remote caller, DOOR_PAUSE_SCALE=0, {total} keys in "
                f"{len(runs)} run(s)")
    ms = [[1000 * t for _, t in r] for r in runs]
    s.add("all keys: median of a run", [quantile(r, 0.5) for r in ms], "ms", 2)
    s.add("all keys: 99th percentile of a run", [quantile(r, 0.99) for r in ms], "ms", 2,
          target=TARGET_P99)
    kinds = []
    for r in runs:
        for kind, _ in r:
            if kind not in kinds:
                kinds.append(kind)
    for kind in kinds:
        pooled = [1000 * t for r in runs for k, t in r if k == kind]
        spread = f"p99 {quantile(pooled, 0.99):.2f}, max {max(pooled):.2f}"
        s.add(kind, pooled, "ms", 2, spread=spread)
    s.add("VmHWM (peak resident) after the run's keys", [peak for _, peak in results], "MiB",
          2, target=("<= 4 MiB", lambda v: v <= 4.0))
    s.note(f"each key from send() to the last byte before a {1000 * QUIET:.0f} ms quiet; the "
           "rows per key give the median, p99 and max over all the runs' keys")
    return [s]
