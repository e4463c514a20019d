"""The door's start-up errors as a sysop meets them on a node without a screen: the message, as
the screen shows it, on standard error and in the log, then the path the door looked at and the
system's reason (or the line that stopped it); a drop file of another kind than the control
file names is one of them."""
import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from caller import SETTINGS, dorinfo, door_env  # noqa: E402
from harness import BIN, DoorDir  # noqa: E402

MOONFLIP = os.path.join(BIN, "moonflip")


def run(d, *args):
    """The door in d with no terminal and no caller's line: its exit code and standard error."""
    p = subprocess.run([MOONFLIP, *args], cwd=d.path, env=door_env({"DOOR_COM1": "none"}),
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.PIPE, start_new_session=True, timeout=30)
    return p.returncode, p.stderr.decode("utf-8", "replace")


class StartupErrors(unittest.TestCase):
    def test_each_error_names_where_the_door_looked_and_why(self):
        # (what, control file, files, parameters, exit code, standard error: the lines after
        # "ERROR: " with {dir} for the door directory)
        control = "BBSTYPE DOORSYS\r\nLOGFILE DOOR.LOG\r\n"
        cases = [
            ("no drop file where /P points", control, {}, ["/Pnode2"], 0,
             ["Cannot load DOOR.SYS", "{dir}/NODE2/DOOR.SYS: No such file or directory"]),
            ("a DORINFO1.DEF saved as DOOR.SYS", control, {"DOOR.SYS": dorinfo()}, ["/P."], 0,
             ["DOOR.SYS line 1: expected a COM port (COM1:)", "{dir}/DOOR.SYS, line 1: NIGHT OWL BBS"]),
            ("a DOOR.SYS where DOOR32.SYS is read", "BBSTYPE DOOR32\r\nLOGFILE DOOR.LOG\r\n",
             {"DOOR32.SYS": "COM1:\r\n19200\r\n"}, ["/P."], 0,
             ["DOOR32.SYS line 1: expected a number", "{dir}/DOOR32.SYS, line 1: COM1:"]),
            ("a word the control file does not know", "LOGFILE DOOR.LOG\r\nBBSTYPE DOORSIS\r\n",
             {}, ["/L"], 0, ["Invalid parameter", "{dir}/MOONFLIP.CTL, line 2: BBSTYPE DOORSIS"]),
            ("no settings file", "BBSTYPE RBBS\r\nLOGFILE DOOR.LOG\r\n",
             {"DORINFO1.DEF": dorinfo(), "MOONFLIP.CFG": None}, ["/P."], 0,
             ["MOONFLIP.CFG MISSING!  Notify SysOp!",
              "{dir}/MOONFLIP.CFG: No such file or directory"]),
        ]
        for what, ctl, files, args, code, lines in cases:
            with self.subTest(what), DoorDir() as d:
                d.write("MOONFLIP.CTL", ctl)
                d.write("MOONFLIP.CFG", SETTINGS)
                for name, data in files.items():
                    if data is None:
                        os.remove(d.file(name))
                    else:
                        d.write(name, data)
                got, errors = run(d, *args)
                self.assertEqual(got, code)
                message, detail = (line.replace("{dir}", d.path) for line in lines)
                said = errors.splitlines()
                self.assertEqual(said[0], "ERROR: " + message)
                self.assertTrue(said[1].endswith(detail) and said[1].startswith("/"), said)
                logged = d.read("DOOR.LOG").decode("latin-1")
                self.assertIn(f"end: start-up error: {message} ({said[1]})", logged)

    def test_a_missing_control_file_names_its_path(self):
        with DoorDir() as d:
            os.remove(d.file("MOONFLIP.CTL"))
            self.assertEqual(run(d, "/L"), (104, "ERROR: Configuration file, MOONFLIP.CTL, is "
                                            f"missing!\n{d.path}/MOONFLIP.CTL: No such file or "
                                            "directory\n"))


if __name__ == "__main__":
    unittest.main()
