"""DOOR32.SYS callers: the BBS hands the door a socket as an inherited descriptor and names it
in the drop file, and the caller plays a game through it; the command line's /C binding, which
a BBS fills in per node, wins over DOOR_COMn; and handles that cannot be the caller's line,
refused at the sysop's terminal before anything is shown."""
import os
import socket
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from caller import (ANY_KEY, INSTRUCTIONS, MENU_IN_STREAM, SETTINGS, Caller,  # noqa: E402
                    door_argv, door_env, leave_from_menu, plain, visit)
from harness import BIN, DoorDir, Pane  # noqa: E402

CONTROL = "SYSOPFIRST Ann\r\nSYSOPLAST Lee\r\nBBSTYPE DOOR32\r\nSTATUS OFF\r\n"


def door32(comm_type, handle, minutes=45, name="Mary Smith", node=1):
    lines = [str(comm_type), str(handle), "38400", "Night Owl BBS 1.0", "7", name, "moonie",
             "50", str(minutes), "1", str(node)]
    return "\r\n".join(lines) + "\r\n"


class SocketDoor(Caller):
    """The door started with one end of a socket pair inherited at its own number; env and
    args as the BBS gives them."""

    def __init__(self, d, *args, env=None):
        super().__init__()
        self.sock, theirs = socket.socketpair()
        self.handle = theirs.fileno()
        d.write("DOOR32.SYS", door32(2, self.handle))
        self.proc = subprocess.Popen(door_argv(d, *args), cwd=d.path, env=door_env(env),
                                     stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.PIPE, start_new_session=True,
                                     pass_fds=(self.handle,))
        theirs.close()
        self.read_fd = self.write_fd = self.sock.fileno()

    def close(self):
        super().close()
        self.sock.close()


def play_one_round_and_leave(c):
    c.wait_for(INSTRUCTIONS)
    c.send("n")
    c.wait_for(MENU_IN_STREAM, since=len(c.received))
    c.send("p")
    c.wait_for("Enter Bet:")
    c.send("10\r")
    c.wait_for("eDraw:")  # the end of the card prompt, drawn in two colours
    c.send("123")
    c.wait_for("(and lose")
    mark = len(c.received)
    c.send("n")
    c.wait_for("End Of Game!", since=mark, timeout=15)
    # A first game's total above the default champion's crowns the caller, whose screen waits for
    # a key before the menu comes back.
    end = time.time() + 15
    while MENU_IN_STREAM not in plain(c.received[mark:]):
        if ANY_KEY in plain(c.received[mark:]):
            c.send("x")
            mark = len(c.received)
        c._pump(0.2)
        if time.time() > end:
            raise AssertionError("the menu did not come back:\n" + c.text())
    # The scores screen's own prompt: a champion's screen before it showed the same words.
    return leave_from_menu(c)


def door32_dir(d, handle):
    """The control file, the settings and a DOOR32.SYS that names handle for a socket."""
    d.write("MOONFLIP.CTL", CONTROL)
    d.write("MOONFLIP.CFG", SETTINGS)
    d.write("DOOR32.SYS", door32(2, handle))


def visit_on(proc, sock):
    """A caller's visit on sock to the door proc, which has the socket's other end; the exit
    code. The socket is closed after."""
    c = Caller()
    c.proc, c.read_fd, c.write_fd = proc, sock.fileno(), sock.fileno()
    try:
        return visit(c)
    finally:
        c.close()
        sock.close()


def start_door(d, binding, variable, pass_fds=()):
    """The door started as a BBS starts it for DOOR32.SYS, with /C binding on its command line
    and DOOR_COM1 set to variable."""
    return subprocess.Popen(door_argv(d, f"/C{binding}"), cwd=d.path,
                            env=door_env({"DOOR_COM1": variable}),
                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE, start_new_session=True, pass_fds=pass_fds)


class Door32(unittest.TestCase):
    def test_a_socket_named_in_door32_sys_carries_a_whole_visit(self):
        with DoorDir() as d:
            d.write("MOONFLIP.CTL", CONTROL)
            d.write("MOONFLIP.CFG", SETTINGS.replace("\r\n5\r\n", "\r\n1\r\n", 1))
            c = SocketDoor(d)
            try:
                self.assertEqual(play_one_round_and_leave(c), 0)
                self.assertIn("End Of Game!", c.text())
                self.assertIn("Thank you for playing Moonflip!", c.text())
                self.assertIn(b"MARY SMITH", d.read("MOONFLIP.USR").upper())
            finally:
                c.close()

    def test_the_command_line_binding_wins_over_the_variable(self):
        # The variable names a line that does not work; /C names the caller's socket.
        with DoorDir() as d:
            door32_dir(d, -1)  # standard input and output, by the file
            sock, theirs = socket.socketpair()
            handle = theirs.fileno()
            proc = start_door(d, f"fd:{handle}", "tcp:127.0.0.1:1", pass_fds=(handle,))
            theirs.close()
            self.assertEqual(visit_on(proc, sock), 0)

    def test_the_command_line_connects_back_instead_of_the_variable(self):
        with DoorDir() as d:
            door32_dir(d, -1)  # standard input and output, by the file
            listener = socket.socket()
            listener.bind(("127.0.0.1", 0))
            listener.listen(1)
            listener.settimeout(10)
            port = listener.getsockname()[1]
            proc = start_door(d, f"tcp:127.0.0.1:{port}", "fd:999")
            sock, _ = listener.accept()
            listener.close()
            self.assertEqual(visit_on(proc, sock), 0)

    def test_a_handle_that_is_not_open_falls_back_to_standard_input_and_output(self):
        with DoorDir() as d:
            door32_dir(d, 77)
            proc = subprocess.Popen(door_argv(d), cwd=d.path, env=door_env(),
                                    stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                    stderr=subprocess.PIPE, start_new_session=True)
            c = Caller()
            c.proc, c.read_fd, c.write_fd = proc, proc.stdout.fileno(), proc.stdin.fileno()
            try:
                self.assertEqual(visit(c), 0)
            finally:
                c.close()

    def test_handles_that_name_no_line_of_a_caller_are_refused_at_the_sysops_terminal(self):
        # Each door runs in a pane, its controlling terminal, with standard input, output and
        # error on it, except where the case sends standard error to a log.
        not_open = ", which is not open, and standard input is the sysop's terminal"
        cases = [
            ("77", False, "DOOR32.SYS names handle 77" + not_open),
            ("-5", False, "DOOR32.SYS names handle -5" + not_open),
            ("2147483647", False, "DOOR32.SYS names handle 2147483647" + not_open),
            ("socket", False, "DOOR32.SYS names no handle (line 2 is not a number), and "
                              "standard input is the sysop's terminal"),
            ("99999999999", False, "DOOR32.SYS names no handle (line 2 is not a number), and "
                                   "standard input is the sysop's terminal"),
            # Standard input itself, the sysop's terminal: a caller there is named by -1.
            ("0", False, "DOOR32.SYS names handle 0, which is the sysop's terminal"),
            # The door's own terminal, the first descriptor that it opens.
            ("3", False, "DOOR32.SYS names handle 3, which the door opened itself"),
            ("2", True, "DOOR32.SYS names handle 2, which is the door's standard error"),
        ]
        with DoorDir() as d:
            d.write("MOONFLIP.CTL", CONTROL)
            d.write("MOONFLIP.CFG", SETTINGS)
            env = {"DOOR_PAUSE_SCALE": "1", "TERM": "xterm-256color", "LANG": "C.UTF-8"}
            started = []
            for i, (handle, log, _) in enumerate(cases):
                node = os.path.join(d.path, f"node{i}")
                os.mkdir(node)
                with open(os.path.join(node, "DOOR32.SYS"), "w") as f:
                    f.write(door32(2, handle))
                script = 'exec "$0" "$@" 2>' + os.path.join(node, "err.log") if log else \
                    'exec "$0" "$@"'
                argv = ["sh", "-c", script, os.path.join(BIN, "moonflip"), "/P" + node]
                p = Pane(d.path, argv, env, 25, 80)
                d.panes.append(p)
                started.append((p, node))
            # Every pane is watched at once, as each shows its message for its pause only. The
            # message wraps at the screen's edge: a pane's rows are read as one stream.
            shown = [False] * len(cases)
            went_on = [False] * len(cases)  # the start-up went on to the system information
            end = time.time() + 20
            while time.time() < end and not all(shown[i] or p.exited()
                                                for i, (p, _) in enumerate(started)):
                for i, (p, _) in enumerate(started):
                    stream = "".join(row.ljust(80) for row in p.screen())
                    shown[i] = shown[i] or "ERROR: " + cases[i][2] in stream
                    went_on[i] = went_on[i] or "Current System Information" in stream
                time.sleep(0.01)
            for i, ((handle, log, error), (p, node)) in enumerate(zip(cases, started)):
                with self.subTest(handle=handle):
                    self.assertTrue(shown[i], f"{error!r} was never shown:\n{p.text()}")
                    self.assertFalse(went_on[i])
                    self.assertEqual(p.wait_exit(), 0)
                    if log:
                        # Standard error gets the start-up error alone, never the caller's screen.
                        with open(os.path.join(node, "err.log"), "rb") as f:
                            self.assertEqual(f.read(), ("ERROR: " + error + "\n").encode())

if __name__ == "__main__":
    unittest.main()
