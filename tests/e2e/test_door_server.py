"""The door as a door server for several BBSes, started per connection by systemd's socket
activation tool on one loopback port per BBS: callers who speak rlogin as a door-server BBS
does, and Debian's rlogin client; the BBSes' tags trusted through their links only; one league
in which two BBSes' callers of one name are two players; node numbers taken and given back."""
import os
import select
import signal
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from caller import client_on_pty  # noqa: E402
from door_server import (ActivatedServer, RloginCaller, free_port, leave, log_lines,  # noqa: E402
                         nodes_ended, nodes_started, server_door, visit_to_menu)
from harness import DoorDir, with_faketime  # noqa: E402
from moonflip_steps import settings, top_ten  # noqa: E402
from terminal_game import DEALS_CLUBS, GAME, wait_screen  # noqa: E402
from terminals import XTERM, CallerTerminal  # noqa: E402

RLOGIN = "/usr/bin/rsh-redone-rlogin"
REFUSED = "This door server does not take callers of [{}] on this link."
UNTAGGED_REFUSED = "This door server takes callers of its BBSes only."
GAME_FILES = ("MOONFLIP.USR", "MOONFLIP.DAT", "CHAMPION.DAT", "MOONFLIP.TIM")


def missing():
    for tool in ("systemd-socket-activate", "taskset"):
        if not any(os.access(os.path.join(p, tool), os.X_OK)
                   for p in os.environ["PATH"].split(":")):
            return f"{tool} is not installed (scripts/setup.sh installs systemd)"
    return None


class TwoBbses(unittest.TestCase):
    """NOWL and RIVR each on a loopback port of their own (as behind their SSH accounts), OAKS
    by plain rlogin from this machine's loopback addresses, PINE from addresses elsewhere."""

    def serve(self, d, settings_text=None, before=(), env=None):
        self.a, self.b = free_port(), free_port()
        server_door(d, {"NOWL": [f"port:{self.a}"], "RIVR": [f"port:{self.b}"],
                        "OAKS": ["from:127.0.0.0/8"], "PINE": ["from:192.0.2.0/24"]},
                    settings=settings_text)
        server = ActivatedServer(d, [self.a, self.b], before=before, env=env)
        self.addCleanup(server.close)
        return server

    def call(self, port, user, **kw):
        c = RloginCaller(port, user, **kw)
        self.addCleanup(c.close)
        return c


@unittest.skipIf(missing(), missing())
class Refusals(TwoBbses):
    def test_a_tag_is_taken_only_on_its_own_link(self):
        cases = [  # what the caller says, on which BBS's port, the line read, the log's why
            ("an unlisted tag", "[ELSE]Mary Smith", "a", REFUSED.format("ELSE"),
             "[ELSE] from 127.0.0.1 to port {}: not listed"),
            ("RIVR's tag on NOWL's port", "[RIVR]Mary Smith", "a", REFUSED.format("RIVR"),
             "[RIVR] from 127.0.0.1 to port {}: listed for another link"),
            ("a tag of addresses elsewhere", "[pine]Mary Smith", "b", REFUSED.format("PINE"),
             "[PINE] from 127.0.0.1 to port {}: listed for another link"),
            ("no tag", "Mary Smith", "a", UNTAGGED_REFUSED,
             "untagged caller from 127.0.0.1 to port {}: no tag"),
            ("a tag and no name", "[NOWL] ", "a", UNTAGGED_REFUSED,
             "[NOWL] from 127.0.0.1 to port {}: no name"),
        ]
        with DoorDir() as d:
            server = self.serve(d)
            for name, user, bbs, line, why in cases:
                with self.subTest(name):
                    port = self.a if bbs == "a" else self.b
                    c = self.call(port, user)
                    received = c.wait_end()
                    self.assertEqual(c.answer, b"\0")
                    self.assertEqual(received.strip(), line)
                    self.assertEqual(server.exit_code(c), 0)
                    # The log says which tag, from where, to which port, and why.
                    refusals = [entry for entry in log_lines(d) if " refused: " in entry]
                    self.assertTrue(refusals and refusals[-1].endswith(why.format(port)),
                                    log_lines(d))
            self.assertEqual([f for f in GAME_FILES if os.path.exists(d.file(f))], [])
            # A tag's own link takes its callers: NOWL on its port, OAKS on either.
            for port, user in ((self.a, "[NOWL]Mary Smith"), (self.b, "[oaks]Mary Smith")):
                c = self.call(port, user)
                visit_to_menu(c)
                leave(c)
                self.assertEqual(server.exit_code(c), 0)


@unittest.skipIf(missing(), missing())
class OneLeague(TwoBbses):
    def test_two_bbses_callers_of_one_name_are_two_players(self):
        with DoorDir() as d:
            self.serve(d, settings_text=settings(rounds=1))
            # A champion whom one game does not beat: no congratulations to answer.
            d.write("CHAMPION.DAT", "Old Timer\r\n30000\r\n")
            seen = None
            for port, tag in ((self.a, "NOWL"), (self.b, "RIVR")):
                c = self.call(port, f"[{tag}]Mary Smith")
                visit_to_menu(c)
                self.assertGreaterEqual(c.window_requests, 1)  # the door asked for the size
                mark = c.mark()
                c.send("p")
                c.wait_for("Enter Bet:", since=mark)
                c.send("10\r")
                for k in "123":
                    mark = c.mark()
                    c.send(k)
                c.wait_for("Use your Bonus Card ?", since=mark)
                mark = c.mark()
                c.send("n")
                c.wait_for("]uit:", since=mark, timeout=30)
                seen = leave(c)
            names = [name for name, _ in top_ten(d)]
            self.assertIn("[NOWL] Mary Smith", names)
            self.assertIn("[RIVR] Mary Smith", names)
            # The second caller's scores show both, each with its tag.
            self.assertIn("[NOWL] Mary Smith", seen)
            self.assertIn("[RIVR] Mary Smith", seen)


class PtyLine:
    """Debian's rlogin client on a pseudo-terminal of the test's, an xterm-family terminal:
    what it shows, and the keys typed into it, for terminal_game's steps."""

    def __init__(self, port, user, env, cols=80, rows=25):
        self.proc, self.master = client_on_pty([RLOGIN, "-4", "-p", str(port), "-l", user,
                                                "127.0.0.1"], env, cols, rows)
        self.terminal = CallerTerminal(kind=XTERM)
        self.received = b""
        self.ended = False

    def drain(self):
        while not self.ended:
            ready, _, _ = select.select([self.master], [], [], 0)
            if not ready:
                return
            try:
                data = os.read(self.master, 65536)
            except OSError:
                data = b""
            if not data:
                self.ended = True
                return
            self.received += data
            self.terminal.feed(data)
            answers = self.terminal.answers()
            if answers:
                os.write(self.master, answers)

    def mark(self):
        self.drain()
        return len(self.received)

    def rows(self):
        self.drain()
        return self.terminal.rows()

    def type_keys(self, keys):
        for key in keys:
            os.write(self.master, {"<Return>": b"\r", "<BackSpace>": b"\x7f"}.get(
                key, key.encode()))
            time.sleep(0.05)

    def close(self):
        if self.proc.poll() is None:
            self.proc.kill()
        self.proc.wait()
        os.close(self.master)


@unittest.skipIf(missing() or not os.access(RLOGIN, os.X_OK),
                 missing() or "Debian's rlogin client is not installed (rsh-redone-client)")
class DebianRlogin(TwoBbses):
    def test_a_whole_game_through_debians_rlogin_client(self):
        _, env = with_faketime([], {}, DEALS_CLUBS)
        with DoorDir() as d:
            server = self.serve(d, settings_text=settings(rounds=3), env=env)
            d.write("CHAMPION.DAT", "Old Timer\r\n-30000\r\n")
            line = PtyLine(self.a, "[NOWL]Mary Smith",
                           {"PATH": os.environ["PATH"], "TERM": "xterm", "HOME": d.path})
            self.addCleanup(line.close)
            for step in GAME:
                step.play(line, line.type_keys)
            # The client ends when the door closes the line, and the door ended well.
            self.assertEqual(line.proc.wait(30), 0)
            self.assertEqual(server.wait_all_ended(1), [0])
            self.assertEqual([name for name, _ in top_ten(d)][0], "[NOWL] Mary Smith")

    def test_the_clients_window_size_reaches_the_door(self):
        with DoorDir() as d:
            self.serve(d)
            line = PtyLine(self.a, "[NOWL]Mary Smith",
                           {"PATH": os.environ["PATH"], "TERM": "xterm", "HOME": d.path},
                           cols=60, rows=20)
            self.addCleanup(line.close)
            wait_screen(line, "Would you like Instructions? (y/N):", timeout=30)
            self.assertIn(b"Your window is 60x20; this game is drawn for 80x25 and may not fit.",
                          line.received)


@unittest.skipIf(missing(), missing())
class NodeNumbers(TwoBbses):
    def test_numbers_are_the_lowest_free_and_a_killed_node_gives_its_back(self):
        with DoorDir() as d:
            server = self.serve(d)
            callers = [self.call(self.a, f"[OAKS]Caller {k}") for k in range(3)]
            for c in callers:
                visit_to_menu(c)
            self.assertEqual(sorted(nodes_started(d)), [1, 2, 3])
            # Node 1's caller is the first: killed, its number is free for the next caller.
            first = server.pid_of(callers[0].client_port)
            node_of_first = nodes_started(d)[0]
            os.kill(first, signal.SIGKILL)
            callers[0].wait_end()
            c = self.call(self.b, "[OAKS]Caller 3")
            visit_to_menu(c)
            self.assertEqual(nodes_started(d)[-1], node_of_first)
            for c in (*callers[1:], c):
                leave(c)
                self.assertEqual(server.exit_code(c), 0)

    def test_a_hundred_callers_at_once_on_two_cores(self):
        """Two waves of 100 callers, each wave all on at once: every caller of a wave has a
        number of its own, and the second wave finds all of the first's given back."""
        cores = sorted(os.sched_getaffinity(0))[:2]
        with DoorDir() as d:
            server = self.serve(d, before=["taskset", "-c", ",".join(map(str, cores))])
            for wave in range(2):
                callers = [self.call(self.a if k % 2 else self.b, f"[OAKS]Caller {k}")
                           for k in range(100)]
                for c in callers:
                    c.wait_for("Would you like Instructions? (y/N):", timeout=120)
                numbers = nodes_started(d)[100 * wave:]
                self.assertEqual(sorted(numbers), list(range(1, 101)), f"wave {wave + 1}")
                for c in callers:
                    c.send("n")
                for c in callers:
                    c.wait_for("]uit:", timeout=120)
                    c.send("q")
                for c in callers:
                    c.wait_for("Press [ANY KEY] to Continue:", timeout=120)
                    c.send("x")
                for c in callers:
                    c.wait_end(timeout=120)
                    self.assertEqual(server.exit_code(c, timeout=120), 0)
                self.assertEqual(sorted(nodes_ended(d)[100 * wave:]), list(range(1, 101)))


if __name__ == "__main__":
    unittest.main()
