"""Saved screens: the whole of what a pane shows at one moment of a test, compared with a file.

    assert_screen(p, "board")     # the pane shows exactly screens/board.txt

A saved screen is tests/e2e/screens/NAME.txt: the pane's 25 rows as tmux captures them (the
code page 437 characters as the terminal shows them, in UTF-8), one line per row, each row
without its trailing blanks (a capture drops them too), so a file has exactly 25 lines. Every
cell is compared; nothing is masked. Whatever would vary is fixed by the test instead: the
callers' names, DOOR_PAUSE_SCALE=0 and, for any screen that shows the status row's countdown or
a date, the stopped clock harness.FROZEN (the countdown then reads its first value, 119:60).

After a deliberate change of a screen, MOONFLIP_UPDATE_SCREENS=1 makes assert_screen write the
file from the pane (once the pane has stopped changing) instead of comparing; review the diff.
"""
import os
import time

ROWS = 25
SAVED = os.path.join(os.path.dirname(os.path.abspath(__file__)), "screens")


def saved_path(name):
    return os.path.join(SAVED, name + ".txt")


def shown(pane):
    """The pane's rows as a saved screen holds them."""
    rows = pane.screen()[:ROWS]
    rows += [""] * (ROWS - len(rows))
    return [r.rstrip(" ") for r in rows]


def diff(name, saved, seen):
    """Every row, the saved one and the pane's one under it where they differ, with a caret
    under each column that differs."""
    out = [f"screen {name!r} differs from {saved_path(name)}",
           "(row: '-' saved, '+' in the pane, '^' under the columns that differ;"
           " MOONFLIP_UPDATE_SCREENS=1 rewrites the file)"]
    for n, (a, b) in enumerate(zip(saved, seen), 1):
        if a == b:
            out.append(f"  {n:2} |{a}")
            continue
        width = max(len(a), len(b))
        marks = "".join("^" if a[i:i + 1] != b[i:i + 1] else " " for i in range(width))
        out += [f"- {n:2} |{a}", f"+ {n:2} |{b}", f"     |{marks.rstrip()}"]
    return "\n".join(out)


def read_saved(name):
    path = saved_path(name)
    if not os.path.exists(path):
        raise AssertionError(f"no saved screen {path}; MOONFLIP_UPDATE_SCREENS=1 writes it")
    with open(path, encoding="utf-8") as f:
        rows = f.read().split("\n")
    if len(rows) != ROWS + 1 or rows[-1] != "":
        raise AssertionError(f"{path} holds {len(rows) - 1} lines, not {ROWS}")
    return rows[:ROWS]


def settled(pane, quiet=0.5, timeout=10.0):
    """The pane's rows once two captures `quiet` seconds apart are the same."""
    end = time.time() + timeout
    last = shown(pane)
    while time.time() < end:
        time.sleep(quiet)
        now = shown(pane)
        if now == last:
            return now
        last = now
    raise AssertionError(f"the pane kept changing for {timeout} s:\n" + "\n".join(last))


def assert_screen(pane, name, timeout=5.0):
    """Fails unless the pane shows the saved screen `name` within `timeout` seconds (the door
    may still be drawing it when the test gets there); the failure shows the rows side by side.
    With MOONFLIP_UPDATE_SCREENS=1, writes the saved screen from the pane instead."""
    if os.environ.get("MOONFLIP_UPDATE_SCREENS") == "1":
        os.makedirs(SAVED, exist_ok=True)
        with open(saved_path(name), "w", encoding="utf-8") as f:
            f.write("".join(r + "\n" for r in settled(pane)))
        return
    saved = read_saved(name)
    end = time.time() + timeout
    while True:
        seen = shown(pane)
        if seen == saved:
            return
        if time.time() >= end:
            raise AssertionError(diff(name, saved, seen))
        time.sleep(0.05)
