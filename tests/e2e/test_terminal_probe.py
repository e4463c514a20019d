"""The caller's terminal asked at start-up which character set it takes: an ANSI caller on a
socket whose terminal answers the cursor report as a UTF-8 terminal does (column 2 after one
character written in UTF-8), as a byte-per-character terminal does (column 3), or not at all;
and a line whose binding names the character set, which is not asked."""
import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from caller import INSTRUCTIONS, SocketCaller, remote_door, visit  # noqa: E402
from harness import DoorDir  # noqa: E402

PROBE = b"\r\xc3\xa9\x04\x1b[6n"
FULL_BLOCK_CP437, FULL_BLOCK_UTF8 = b"\xdb", "\u2588".encode()


class AnsweringCaller(SocketCaller):
    """A caller whose terminal answers the position asked for with column (None: never), in
    the pieces that pieces gives (the report split across reads)."""

    def __init__(self, d, column, pieces=1, **kw):
        self.column, self.pieces, self.answered = column, pieces, False
        super().__init__(d, **kw)

    def _pump(self, timeout):
        got = super()._pump(timeout)
        if got and self.column is not None and not self.answered and b"\x1b[6n" in self.received:
            self.answered = True
            report = b"\x1b[24;%dR" % self.column
            step = -(-len(report) // self.pieces)
            for i in range(0, len(report), step):
                self.send(report[i:i + step])
                time.sleep(0.02)
        return got


class TerminalProbe(unittest.TestCase):
    def visit_with(self, column, options="", pieces=1):
        with DoorDir() as d:
            remote_door(d, graphics=3)
            c = AnsweringCaller(d, column, pieces=pieces, options=options)
            try:
                self.assertEqual(visit(c), 0)
                self.assertEqual(c.errors(), "")
                return c.received
            finally:
                c.close()

    def test_the_answer_decides_the_character_set(self):
        for column, pieces, utf8 in ((2, 1, True), (2, 3, True), (3, 1, False), (4, 1, False),
                                    (None, 1, False)):
            with self.subTest(column=column, pieces=pieces):
                got = self.visit_with(column, pieces=pieces)
                self.assertTrue(got.startswith(PROBE + b"\r\x1b[K"), got[:30])
                rest = got[len(PROBE):]
                self.assertEqual(FULL_BLOCK_UTF8 in rest, utf8)
                self.assertEqual(FULL_BLOCK_CP437 in rest, not utf8)
                self.assertIn(INSTRUCTIONS, rest.decode("utf-8" if utf8 else "latin-1"))

    def test_a_binding_that_names_the_character_set_is_not_asked(self):
        for options, utf8 in ((",cp437", False), (",utf8", True)):
            with self.subTest(options=options):
                got = self.visit_with(2, options=options)
                self.assertNotIn(b"\x1b[6n", got)
                self.assertEqual(FULL_BLOCK_UTF8 in got, utf8)
                self.assertEqual(FULL_BLOCK_CP437 in got, not utf8)


if __name__ == "__main__":
    unittest.main()
