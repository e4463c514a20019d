"""The Windows programs (the four and mftry): console programs of the build's kind that import
only Windows' own DLLs, and that run under Wine from a folder holding nothing but themselves, answering
--version and --help as the Linux programs do."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pe_checks import problems  # noqa: E402
from wine import PROGRAMS, WINE, exe, skip_unless_built  # noqa: E402

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from harness import BIN as LINUX_BIN  # noqa: E402


def answer(argv, cwd):
    r = subprocess.run(argv, cwd=cwd, capture_output=True, timeout=60,
                       env={**os.environ, "WINEDEBUG": "-all"})
    # The C run-time's text mode ends the Windows programs' lines with CR LF.
    return r.returncode, r.stdout.replace(b"\r\n", b"\n")


class Programs(unittest.TestCase):
    def test_each_is_a_console_program_needing_only_system_dlls(self):
        for name in PROGRAMS:
            with self.subTest(name):
                self.assertEqual(problems(exe(name)), [])

    def test_each_runs_alone_and_answers_as_on_linux(self):
        for name in PROGRAMS:
            with self.subTest(name), tempfile.TemporaryDirectory() as alone:
                shutil.copy(exe(name), alone)
                for option in ("--version", "--help"):
                    code, said = answer([WINE, os.path.join(alone, name + ".exe"), option],
                                        alone)
                    self.assertEqual(code, 0, option)
                    self.assertIn(b"3.0" if option == "--version" else b"sage", said)
                    linux = os.path.join(LINUX_BIN, name)
                    if os.path.isfile(linux):
                        self.assertEqual(said, answer([linux, option], alone)[1], option)
                self.assertEqual(os.listdir(alone), [name + ".exe"])


if __name__ == "__main__":
    skip_unless_built(*PROGRAMS)
    unittest.main()
