"""The zip for Windows sysops, made by cpack from the Windows build: one folder that holds the
four programs and mftry, the sysop's guide (its Windows section first) and the licence as
Windows text files (CR LF), and door\\ with the shipped files byte for byte, and nothing else;
its programs stand alone."""
import os
import re
import subprocess
import sys
import tempfile
import unittest
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pe_checks import problems  # noqa: E402
from wine import ARCH, BUILD, PROGRAMS, skip_unless_built  # noqa: E402

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from harness import SCREENS, SOURCE  # noqa: E402

VARIANT = {"x86_64": "win64", "i686": "win32"}[ARCH]


def crlf(data):
    return data.replace(b"\r\n", b"\n").replace(b"\n", b"\r\n")


def source(*path):
    with open(os.path.join(SOURCE, *path), "rb") as f:
        return f.read()


def windows_first(guide):
    """The guide with its Windows section moved up to follow the opening paragraphs, the other
    sections in their order after it."""
    opening, *sections = re.split(rb"(?m)^(?=## )", guide)
    windows = [s for s in sections if s.startswith(b"## 12. Windows\n")]
    assert len(windows) == 1, "the guide has one Windows section"
    others = b"".join(s for s in sections if s is not windows[0])
    return opening + windows[0].rstrip(b"\n") + b"\n\n" + others.rstrip(b"\n") + b"\n"


class Zip(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.TemporaryDirectory()
        out = subprocess.run(["cpack", "-G", "ZIP", "-B", cls.scratch.name], cwd=BUILD,
                             capture_output=True, text=True)
        if out.returncode != 0:
            raise AssertionError("cpack failed:\n" + out.stdout + out.stderr)
        version = source("CMakeLists.txt").split(b"project(moonflip VERSION ", 1)[1].split()[0]
        cls.top = f"moonflip-{version.decode()}-{VARIANT}"
        cls.path = os.path.join(cls.scratch.name, cls.top + ".zip")
        cls.zip = zipfile.ZipFile(cls.path)

    @classmethod
    def tearDownClass(cls):
        cls.zip.close()
        cls.scratch.cleanup()

    def read(self, name):
        return self.zip.read(f"{self.top}/{name}")

    def test_it_holds_the_programs_the_documents_and_the_shipped_files_only(self):
        files = sorted(n for n in self.zip.namelist() if not n.endswith("/"))
        expected = [f"{p}.exe" for p in PROGRAMS] + ["LICENSE.txt", "sysop-guide.txt"]
        expected += [f"door/{f}" for f in os.listdir(SCREENS)]
        self.assertEqual(files, sorted(f"{self.top}/{f}" for f in expected))

    def test_the_documents_have_windows_line_ends_and_the_shipped_files_their_bytes(self):
        self.assertEqual(self.read("sysop-guide.txt"),
                         crlf(windows_first(source("docs", "sysop-guide.md"))))
        self.assertEqual(self.read("LICENSE.txt"), crlf(source("LICENSE")))
        for f in os.listdir(SCREENS):
            self.assertEqual(self.read(f"door/{f}"), source("screens", f), f)
        # No text file of the zip has a line that ends in a bare LF.
        for name in self.zip.namelist():
            if name.rsplit(".", 1)[-1].upper() in ("TXT", "CTL", "CFG", "DOC", "ASC"):
                data = self.zip.read(name)
                self.assertEqual(data.count(b"\n"), data.count(b"\r\n"), name)

    def test_its_programs_need_only_system_dlls(self):
        with tempfile.TemporaryDirectory() as out:
            for p in PROGRAMS:
                self.zip.extract(f"{self.top}/{p}.exe", out)
                self.assertEqual(problems(os.path.join(out, self.top, f"{p}.exe")), [])


if __name__ == "__main__":
    skip_unless_built(*PROGRAMS)
    unittest.main()
