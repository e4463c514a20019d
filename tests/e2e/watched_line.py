"""A caller's connection watched on its way: a relay on the loopback between a terminal program
and the door's listener, which keeps the bytes of both directions, so that a test of a real
terminal can wait for what the door has sent (as a terminal of the kind would show it) and see
what the terminal sent back, answers included.

    with WatchedLine(door.port, utf8=False) as line:   # the program connects to line.port
        line.wait_for("Instructions?")                 # the door's text, in what it sent
        line.from_caller                               # every byte the terminal sent

The relay adds nothing and holds nothing back: each piece read on one side is written whole to
the other before the next is read, and the door's urgent byte (rlogin's requests) is passed on
as urgent data.
"""
import os
import select
import socket
import threading
import time

from caller import plain
from terminals import XTERM, BBS, CallerTerminal


class WatchedLine:
    def __init__(self, door_port, utf8=True, telnet=True):
        self.door_port = door_port
        self.listener = socket.socket()
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(1)
        self.port = self.listener.getsockname()[1]
        self.to_caller = b""
        self.from_caller = b""
        self.terminal = CallerTerminal(utf8=utf8, telnet=telnet, kind=XTERM if utf8 else BBS)
        self.lock = threading.Lock()
        self.ended = False
        self.stop_r, self.stop_w = os.pipe()
        self.thread = threading.Thread(target=self._relay, daemon=True)
        self.thread.start()

    def _relay(self):
        caller = door = None
        try:
            ready, _, _ = select.select([self.listener, self.stop_r], [], [], 120)
            if self.listener not in ready:
                return
            caller, _ = self.listener.accept()
            door = socket.create_connection(("127.0.0.1", self.door_port), timeout=10)
            door.settimeout(None)
            while True:
                ready, _, urgent = select.select([caller, door, self.stop_r], [], [door])
                if self.stop_r in ready:
                    return
                if urgent:
                    try:
                        caller.send(door.recv(1, socket.MSG_OOB), socket.MSG_OOB)
                    except OSError:  # the mark passed already
                        pass
                for source in ready:
                    data = source.recv(65536)
                    if not data:
                        return
                    target = door if source is caller else caller
                    target.sendall(data)
                    with self.lock:
                        if source is caller:
                            self.from_caller += data
                        else:
                            self.to_caller += data
                            self.terminal.feed(data)
        except OSError:
            return
        finally:
            with self.lock:
                self.ended = True
            for s in (caller, door):
                if s is not None:
                    s.close()

    def sent(self, since=0):
        """What the door has sent after byte since, without escape sequences."""
        with self.lock:
            return plain(self.to_caller[since:])

    def mark(self):
        with self.lock:
            return len(self.to_caller)

    def wait_for(self, needle, since=0, timeout=60.0):
        """Waits until the door has sent needle (in plain text) after byte since."""
        end = time.time() + timeout
        while time.time() < end:
            if needle in self.sent(since):
                return
            with self.lock:
                if self.ended:
                    break
            time.sleep(0.05)
        raise AssertionError(f"the door never sent {needle!r}; it sent:\n{self.sent()}")

    def rows(self):
        """The screen as a terminal of the kind shows what the door sent."""
        with self.lock:
            return self.terminal.rows()

    def close(self):
        os.write(self.stop_w, b"x")
        self.thread.join(10)
        self.listener.close()
        os.close(self.stop_r)
        os.close(self.stop_w)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
