"""Steps of a visit to the door, shared by the end-to-end tests of the game: logging on at the
keyboard, playing a game, and reading the data files it leaves."""
import os
import re
import time

from harness import BIN, Pane, with_faketime

FREE = b"........................."
MONTHS = ["January", "February", "March", "April", "May", "June", "July", "August",
          "September", "October", "November", "December"]


def settings(bonus=500, per_day=3, rounds=5, cost=50, start=1000):
    return f"{bonus}\r\n{per_day}\r\n{rounds}\r\n{cost}\r\n{start}\r\n"


def start(d, first="bob", last="jones", args=("/L",), env=None, faketime=None, expect=(),
          menu=True):
    """Starts the door in the directory (under faketime's date when given) and answers the
    local logon; waits for each text in expect, then the instructions offer. Declines it and
    returns the pane at the main menu, or with menu=False returns it at the offer."""
    e = {"DOOR_PAUSE_SCALE": os.environ.get("DOOR_PAUSE_SCALE", "0"),
         "TERM": "xterm-256color", "LANG": "C.UTF-8"}
    e.update(env or {})
    argv, e = with_faketime([os.path.join(BIN, "moonflip"), *args], e, faketime)
    p = Pane(d.path, argv, e, 25, 80)
    d.panes.append(p)
    p.wait_for("Please enter your name below")
    p.keys(first, "Enter")
    if last is not None:
        p.wait_for("Please enter your last name:")
        p.keys(last, "Enter")
    for needle in expect:
        p.wait_for(needle)
    p.wait_for("Would you like Instructions? (y/N):")
    if menu:
        p.keys("n")
        wait_menu(p)
    return p


def wait_menu(p, timeout=10.0):
    return p.wait_for("[P]lay Game, [S]cores, [I]nstructions, or [Q]uit:", timeout)


def row(p, n):
    """Screen row n, counted from 1."""
    return p.screen()[n - 1]


def board_value(p, caption):
    m = re.search(re.escape(caption) + r": (-?\d+)", p.text())
    if not m:
        raise AssertionError(f"no {caption!r} on the board:\n{p.text()}")
    return int(m.group(1))


def champion(p):
    """The champion line of the board: name and score."""
    m = re.search(r"champion: (.*) with a (-?\d+) Cumulative Total", row(p, 12))
    if not m:
        raise AssertionError(f"no champion line on the board:\n{p.text()}")
    return m.group(1), int(m.group(2))


def wait_row(p, n, needle, timeout=10.0):
    end = time.time() + timeout
    while time.time() < end:
        if needle in row(p, n):
            return
        time.sleep(0.03)
    raise AssertionError(f"{needle!r} not on row {n}; screen:\n{p.text()}")


def play_game(p, rounds, bet=10, see_end=False):
    """From the menu: P, the bet, and every round turning slots 1, 2, 3 and declining the bonus
    card. With see_end, returns once " End Of Game!" shows (it stays up for the length of its
    pause only)."""
    p.keys("p")
    p.wait_for("Enter Bet:")
    p.keys(str(bet), "Enter")
    for n in range(1, rounds + 1):
        wait_row(p, 14, f"Round: {n}")
        p.wait_for("Card [1], [2], [3], [C]hange Bet, [R]eDraw:")
        p.keys("1", "2", "3")
        p.wait_for("Use your Bonus Card ? (and lose")
        p.keys("n")
    if see_end:
        p.wait_for(" End Of Game!")


def finish_game(p):
    """After the end of a game: answers a new champion's key, back at the menu. True when the
    caller became champion."""
    end = time.time() + 10
    while time.time() < end:
        text = p.text()
        if "CONGRATULATIONS!" in text:
            p.keys("x")
            wait_menu(p)
            return True
        if "[P]lay Game" in text and "End Of Game" not in text:
            return False
        time.sleep(0.03)
    raise AssertionError("neither the menu nor the champion's screen came:\n" + p.text())


def leave(p):
    """Q from the menu: the scores screen, a key, the farewell; returns the exit code."""
    p.keys("q")
    p.wait_for("Press [ANY KEY] to Continue:")
    p.keys("x")
    return p.wait_exit(timeout=20)


def one_game_visit(p, first, bet, timeout):
    """A local logon (/L) as FIRST NODE, one game of one round at bet, then Q: the balance the
    board showed after the game, and the door's exit code."""
    p.wait_for("Please enter your name below", timeout=timeout)
    p.keys(first, "Enter")
    p.wait_for("Please enter your last name:", timeout=timeout)
    p.keys("node", "Enter")
    p.wait_for("Would you like Instructions? (y/N):", timeout=timeout)
    p.keys("n")
    wait_menu(p, timeout=timeout)
    play_game(p, rounds=1, bet=bet)
    finish_game(p)
    balance = board_value(p, "Balance")
    return balance, leave(p)


def lines(data):
    """A DOS text file's lines; fails unless every line ends in CR LF."""
    assert data.endswith(b"\r\n"), data[-20:]
    body = data[:-2].split(b"\r\n")
    assert all(b"\n" not in line and b"\r" not in line for line in body), data
    return body


def top_ten(d):
    rows = lines(d.read("MOONFLIP.DAT"))
    assert len(rows) == 20, rows
    return [(rows[k].decode("latin-1"), int(rows[k + 1])) for k in range(0, 20, 2)]


def players(d):
    rows = lines(d.read("MOONFLIP.USR"))
    assert len(rows) == 900, len(rows)
    return [(rows[k].decode("latin-1"), rows[k + 1].decode("latin-1"), int(rows[k + 2]))
            for k in range(0, 900, 3)]


def day_stamp(t):
    """Day of the month followed by the day of week (0 Sunday)."""
    return f"{t.tm_mday}{(t.tm_wday + 1) % 7}"
