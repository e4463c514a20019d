"""A BBS that runs the door on the caller's own pseudo-terminal, as BBS servers do today: the
drop file calls the visit local (DOOR.SYS `COM0:`, DORINFO1.DEF `0`, DOOR32.SYS `0`/`0`), and
the pseudo-terminal is the door's controlling terminal, its standard input and output. The
caller types ALT-D as an xterm sends it (ESC d); no shell may open, with or without `/Cstdio`.
With `/Cstdio` the visit is the caller's: the caller gets the remote stream, not the local
screen. The sysop's shell still opens where the door can vouch for the keyboard: its own logon
(/M), or with LOCALSHELL in the control file."""
import os
import socket
import stat
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from caller import (SETTINGS, Caller, PipeCaller, PtyCaller, door_argv,  # noqa: E402
                    door_env, leave_from_menu)
from harness import DoorDir  # noqa: E402

ALT_D = b"\x1bd"
# Pieces of the instructions' question, the menu's prompt and the scores' last line that both the
# caller's stream and the local screen's drawing (which writes only the cells that change) hold
# whole.
INSTRUCTIONS_PIECE = "Instructions?"
MENU_PIECE = "nstructions,"
ANY_KEY_PIECE = "Continue:"

# The drop files as the BBS writes them for a door on the caller's terminal.
DOOR_SYS = ["COM0:", "57600", "8", "1", "57600", "Y", "Y", "Y", "Y", "MARY SMITH",
            "Springfield", "555", "555", "secret", "100", "1", "01/01/27", "2700", "45", "GR"]
DORINFO = ["NIGHT OWL BBS", "ANN", "LEE", "0", "57600", " 0", "MARY", "SMITH", "Springfield",
           "1", "100", "45", "-1"]
DOOR32 = ["0", "0", "115200", "Night Owl BBS", "7", "Mary Smith", "moonie", "50", "45", "1",
          "1"]
DROP_FILES = [("DOORSYS", "DOOR.SYS", DOOR_SYS), ("RBBS", "DORINFO1.DEF", DORINFO),
              ("DOOR32", "DOOR32.SYS", DOOR32)]


def called_local_door(d, bbstype, name, lines, extra=""):
    d.write("MOONFLIP.CTL", f"BBSTYPE {bbstype}\r\nSTATUS OFF\r\nLOGFILE DOOR.LOG\r\n{extra}")
    d.write("MOONFLIP.CFG", SETTINGS)
    d.write(name, "\r\n".join(lines) + "\r\n")


def marking_shell(d):
    """A command interpreter that leaves SHELL.RAN behind when it runs; its environment."""
    script = os.path.join(d.path, "shell.sh")
    with open(script, "w") as f:
        f.write(f"#!/bin/sh\necho ran >> {os.path.join(d.path, 'SHELL.RAN')}\n")
    os.chmod(script, stat.S_IRWXU)
    return {"COMSPEC": script, "SHELL": script}


def pump_for(c, seconds):
    end = time.time() + seconds
    while time.time() < end:
        c._pump(0.05)


def alt_d_at_the_menu(c):
    """Through the instructions' question to the menu, ALT-D there, then Q and a key. A caller's
    ESC and d are keys of the game's (the menu draws itself again for each), and the menu drops
    what was typed ahead of its drawing, so Q follows once the door has had time for them."""
    c.wait_for(INSTRUCTIONS_PIECE)
    c.send("n")
    c.wait_for(MENU_PIECE, since=len(c.received))
    c.send(ALT_D)
    pump_for(c, 1.5)
    return leave_from_menu(c, ANY_KEY_PIECE)


class CalledLocal(unittest.TestCase):
    def test_the_callers_alt_d_opens_no_shell_with_or_without_cstdio(self):
        for bbstype, name, lines in DROP_FILES:
            for args in ((), ("/Cstdio",)):
                with self.subTest(drop_file=name, args=args), DoorDir() as d:
                    called_local_door(d, bbstype, name, lines)
                    c = PtyCaller(d, *args, env=marking_shell(d))
                    try:
                        self.assertEqual(alt_d_at_the_menu(c), 0)
                        self.assertFalse(os.path.exists(d.file("SHELL.RAN")), "a shell ran for the caller")
                        log = d.read("DOOR.LOG").decode("latin-1")
                        if args:
                            # The caller's stream: no local screen, no alternate screen.
                            self.assertNotIn(b"\x1b[?1049h", c.received)
                            self.assertNotIn("Current System Information", c.text())
                            self.assertIn("line stdio on COM1", log)
                            self.assertNotIn("ALT-D refused", log)
                        else:
                            self.assertEqual(log.count("ALT-D refused"), 1, log)
                    finally:
                        c.close()

    def test_the_shell_opens_with_localshell_and_for_the_doors_own_logon(self):
        for what, args, extra in (("LOCALSHELL", (), "LOCALSHELL\r\n"), ("/M", ("/M",), "")):
            with self.subTest(what), DoorDir() as d:
                called_local_door(d, "DOORSYS", "DOOR.SYS", DOOR_SYS, extra)
                c = PtyCaller(d, *args, env=marking_shell(d))
                try:
                    self.assertEqual(alt_d_at_the_menu(c), 0)
                    self.assertTrue(os.path.exists(d.file("SHELL.RAN")), "the sysop's shell did not run")
                finally:
                    c.close()

    def test_comm_type_0_beside_a_socket_is_the_callers_socket(self):
        # As a BBS writes DOOR32.SYS for every door: comm type 0 beside the caller's socket, LF
        # line ends, the time in seconds.
        with DoorDir() as d:
            mine, theirs = socket.socketpair()
            lines = ["0", str(theirs.fileno()), "38400", "WWIV 5.9.0", "7", "Mary Smith",
                     "moonie", "50", "15060", "1", "1"]
            called_local_door(d, "DOOR32", "DOOR32.SYS", [])
            d.write("DOOR32.SYS", "\n".join(lines) + "\n")
            c = Caller()
            c.proc = subprocess.Popen(door_argv(d), cwd=d.path, env=door_env(marking_shell(d)),
                                      stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                      stderr=subprocess.DEVNULL, start_new_session=True,
                                      pass_fds=(theirs.fileno(),))
            theirs.close()
            c.read_fd = c.write_fd = mine.fileno()
            try:
                self.assertEqual(alt_d_at_the_menu(c), 0)
                self.assertFalse(os.path.exists(d.file("SHELL.RAN")))
                log = d.read("DOOR.LOG").decode("latin-1")
                self.assertIn("MARY SMITH, DOOR32, line fd:", log)
                self.assertIn("251 minutes", log)
            finally:
                c.close()
                mine.close()

    def test_a_bare_port_in_callinfo_bbs_is_the_callers_line(self):
        # As a BBS writes it with line 29 a bare "1": the caller on COM1, the BBS's pipes.
        lines = [""] * 31
        lines[0], lines[3], lines[4], lines[5] = "MARY SMITH", "100", "45", "COLOR"
        lines[27], lines[28], lines[30] = "REMOTE", "1", "38400"
        with DoorDir() as d:
            called_local_door(d, "WILDCAT", "CALLINFO.BBS", lines)
            c = PipeCaller(d, env={"DOOR_COM1": "stdio"})
            try:
                c.wait_for(INSTRUCTIONS_PIECE)
                self.assertNotIn("Current System Information", c.text())
                self.assertNotIn("Fossil was not initialized", c.text())
                self.assertIn("line stdio on COM1", d.read("DOOR.LOG").decode("latin-1"))
            finally:
                c.close()


if __name__ == "__main__":
    unittest.main()
