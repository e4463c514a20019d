"""A slow caller who aborts a long instructions file with Ctrl-K: what the door still held for
the caller is dropped, down to the line's own buffer, and the caller gets little more than what
the connection's kernel buffer already held. Over both serial back-ends and the three kinds of
line (plain, telnet, UTF-8)."""
import os
import select
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from caller import (ANY_KEY, CONTROL, INSTRUCTIONS, MENU_IN_STREAM, SocketCaller,  # noqa: E402
                    plain, remote_door)
from harness import DoorDir  # noqa: E402

PAGE_PROMPT = "Continue,Stop,Non-stop ?"
# A sysop's own long instructions: far more than the kernel, the line and the driver hold.
LINES = 3000
INSTRUCT = "".join(f"Line {n:04} of the house rules, long enough to fill a slow line.\r\n"
                   for n in range(1, LINES + 1))
CHUNK = 512     # what the slow caller reads at a time
PAUSE = 0.02    # between its reads: some 25 KB a second
TAIL = 512      # the line end after the aborted listing and the "Press [ANY KEY]" prompt


def read_chunk(c, timeout=PAUSE):
    """One read of at most CHUNK bytes, waiting at most timeout for it."""
    ready, _, _ = select.select([c.read_fd], [], [], timeout)
    if ready:
        c.received += os.read(c.read_fd, CHUNK)


def read_slowly(c, seconds, until=None, since=0):
    """Reads CHUNK bytes every PAUSE seconds for `seconds`, or until the plain text `until` has
    come after byte `since`; whether it came."""
    end = time.time() + seconds
    while time.time() < end:
        if until is not None and until in plain(c.received[since:]):
            return True
        read_chunk(c)
        time.sleep(PAUSE)
    return False


class ListingAbort(unittest.TestCase):
    def test_a_slow_caller_who_aborts_gets_only_what_the_kernel_held(self):
        cases = [("the FOSSIL, a plain line", "", ""),
                 ("the internal driver, a telnet line", "INTERNAL\r\n", ",telnet"),
                 ("the internal driver, a UTF-8 line", "INTERNAL\r\n", ",utf8")]
        for what, control, options in cases:
            with self.subTest(what), DoorDir() as d:
                remote_door(d)
                d.write("MOONFLIP.CTL", CONTROL + control)
                d.write("INSTRUCT.DOC", INSTRUCT)
                c = SocketCaller(d, options=options, send_buffer=2048)
                try:
                    c.wait_for(INSTRUCTIONS)
                    c.send("y")
                    c.wait_for(PAGE_PROMPT)
                    c.send("n")  # non-stop: the door sends as fast as the line takes it
                    read_slowly(c, 0.5)

                    abort = len(c.received)
                    c.send(b"\x0b")
                    self.assertTrue(read_slowly(c, 10.0, until=ANY_KEY, since=abort),
                                    f"no prompt after the abort; received:\n{c.text()[-2000:]}")
                    after = len(c.received) - abort
                    # What the kernel held at the Ctrl-K (less than SO_SNDBUF as the kernel
                    # reports it); what the door handed on before it could read the key, held
                    # back as it is by the caller: one flush into the room the caller's reads
                    # made, no more than the kernel holds; and the lines after the listing.
                    # The line's own 16 KiB buffer, sent on, would be far more.
                    bound = 2 * c.kernel_holds + TAIL
                    self.assertLessEqual(after, bound, f"{after} bytes after the Ctrl-K")
                    self.assertNotIn(f"Line {LINES:04} ", plain(c.received))  # cut short
                    c.send("x")
                    c.wait_for(MENU_IN_STREAM, since=len(c.received))
                finally:
                    c.close()


if __name__ == "__main__":
    unittest.main()
