"""A door server: systemd's socket activation tool (systemd-socket-activate --accept --inetd)
on a loopback port starts a door with the rlogin binding for each connection, in one door
directory whose control file lists the bench's BBS. A hundred callers connect at once and each
sends the rlogin handshake as a door-server BBS does; measured per caller: from the handshake
sent to the first byte of the first screen and to the instructions offer; the nodes' CPU to
there and at the menu; their memory. The node numbers the log gives them are checked unique,
and all given back once the callers have left."""
import os
import re
import select
import signal
import socket
import subprocess
import time

from nodes import cpu_ns, door_env, make_door_dir, pss_kb, status
from table import Section, quantile

CALLERS = 100
OFFER = b"Instructions? (y/N): "
MENU = b"]uit: "
CONTINUE = b"] to Continue:"
TRAILING = re.compile(rb"(?:\x1b\[[0-9;?]*[@-~])+$")
CONNECTION = re.compile(r"Connection from [0-9.]+:(\d+) to ")
SPAWNED = re.compile(r"Spawned .* as PID (\d+)\.")
DIED = re.compile(r"Child (\d+) died with code (-?\d+)")
NODE = re.compile(r" node (\d+) (start|end): ")


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Caller:
    """One caller of the bench's BBS: the handshake sent at t_sent; what came, when."""

    def __init__(self, port, k):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=30)
        self.port = self.sock.getsockname()[1]
        self.sock.setblocking(False)
        self.k = k
        self.received = b""
        self.answered = False  # the server's NUL taken
        self.t_first = self.t_offer = None
        self.gone = False
        self.t_sent = time.perf_counter()
        self.sock.sendall(b"\0bench\0[BENCH]Caller %d\0ansi/38400\0" % k)

    def take(self, now):
        try:
            data = self.sock.recv(65536)
        except BlockingIOError:
            return
        except OSError:
            data = b""
        if not data:
            self.gone = True
            return
        if not self.answered:
            self.answered, data = True, data[1:]
        if data and self.t_first is None:
            self.t_first = now
        if b"\x1b[6n" in data:  # a UTF-8 terminal's answer to the cursor probe
            self.sock.sendall(b"\x1b[1;2R")
        self.received = (self.received + data)[-256:]
        if self.t_offer is None and self.ends_with(OFFER):
            self.t_offer = now

    def urgent(self):
        try:
            if self.sock.recv(1, socket.MSG_OOB)[0] & 0x80:
                self.sock.sendall(b"\xff\xffss\x00\x19\x00\x50\x00\x00\x00\x00")
        except OSError:
            pass

    def ends_with(self, prompt):
        return TRAILING.sub(b"", self.received).endswith(prompt)


def pump(callers, until, timeout):
    """Serves the callers until until(caller) holds for every one of them."""
    deadline = time.time() + timeout
    while not all(until(c) for c in callers):
        if time.time() > deadline:
            waiting = [c.k for c in callers if not until(c)]
            raise RuntimeError(f"callers {waiting[:10]} got no answer in {timeout:.0f} s")
        live = [c.sock for c in callers if not c.gone]
        readable, _, urgent = select.select(live, [], live, 0.5)
        now = time.perf_counter()
        by_sock = {c.sock: c for c in callers}
        for s in urgent:
            by_sock[s].urgent()
        for s in readable:
            by_sock[s].take(now)


class Activator:
    def __init__(self, ctx, door_dir, port):
        self.said = os.path.join(ctx.work, "activate.stderr")
        with open(self.said, "wb") as out:
            self.proc = subprocess.Popen(
                ["systemd-socket-activate", "--accept", "--inetd", "-l", f"127.0.0.1:{port}",
                 ctx.binary, "/Crlogin"], cwd=door_dir, env=door_env(),
                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=out,
                start_new_session=True)
        deadline = time.time() + 20
        while "Listening on " not in self.text():
            if self.proc.poll() is not None or time.time() > deadline:
                raise RuntimeError("systemd-socket-activate did not listen: " + self.text())
            time.sleep(0.02)

    def text(self):
        with open(self.said, "rb") as f:
            return f.read().decode("utf-8", "replace")

    def pids(self, ports):
        """The node's process id for each caller's port."""
        found, port = {}, None
        for line in self.text().splitlines():
            m = CONNECTION.search(line)
            if m:
                port = int(m.group(1))
            m = SPAWNED.search(line)
            if m and port is not None:
                found[port] = int(m.group(1))
                port = None
        return [found.get(p) for p in ports]

    def codes(self):
        return {int(m.group(1)): int(m.group(2)) for m in DIED.finditer(self.text())}

    def close(self, pids):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            self.proc.wait(10)
        codes = self.codes()
        for pid in pids:
            if pid is not None and pid not in codes:
                try:
                    os.kill(pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass


def nodes_logged(door_dir, event):
    try:
        with open(os.path.join(door_dir, "MOONFLIP.LOG"), encoding="latin-1") as f:
            lines = f.read().splitlines()
    except FileNotFoundError:
        return []
    return [int(m.group(1)) for m in map(NODE.search, lines) if m and m.group(2) == event]


def measure(ctx):
    door_dir = make_door_dir(os.path.join(ctx.work, "doorserver"), remote=False)
    with open(os.path.join(door_dir, "MOONFLIP.CTL"), "a", newline="") as f:
        f.write("BBSTAG BENCH from:127.0.0.1\r\nLOGFILE MOONFLIP.LOG\r\n")
    port = free_port()
    window = ctx.params.many_window
    ctx.progress(f"door server: {CALLERS} callers at once")
    activator = Activator(ctx, door_dir, port)
    callers, pids = [], []
    try:
        callers = [Caller(port, k) for k in range(CALLERS)]
        pump(callers, lambda c: c.ends_with(OFFER), 120)
        pids = activator.pids([c.port for c in callers])
        if None in pids:
            raise RuntimeError("a caller's node is not in the activation tool's log")
        cpu_offer = [cpu_ns(pid) / 1e6 for pid in pids]
        started = nodes_logged(door_dir, "start")
        for c in callers:
            c.sock.sendall(b"n")
        pump(callers, lambda c: c.ends_with(MENU), 120)
        pss = [pss_kb(pid) / 1024 for pid in pids]
        rss = [status(pid)["VmRSS"] / 1024 for pid in pids]
        before = sum(cpu_ns(pid) for pid in pids)
        t0 = time.perf_counter()
        time.sleep(window)
        idle_share = 100 * (sum(cpu_ns(pid) for pid in pids) - before) / 1e9 / (
            time.perf_counter() - t0)
        for c in callers:
            c.sock.sendall(b"q")
        pump(callers, lambda c: c.ends_with(CONTINUE), 120)
        for c in callers:
            c.sock.sendall(b"x")
        pump(callers, lambda c: c.gone, 120)
        deadline = time.time() + 60
        while not all(pid in activator.codes() for pid in pids) and time.time() < deadline:
            time.sleep(0.05)
        ended = nodes_logged(door_dir, "end")
        after = Caller(port, CALLERS)
        pump([after], lambda c: c.ends_with(OFFER), 60)
        again = nodes_logged(door_dir, "start")[-1]
        after.sock.close()
    finally:
        for c in callers:
            c.sock.close()
        activator.close(pids)
    codes = activator.codes()
    first = [1000 * (c.t_first - c.t_sent) for c in callers]
    offer = [1000 * (c.t_offer - c.t_sent) for c in callers]
    s = Section(f"6. A door server: {CALLERS} callers at once by rlogin, one node each "
                f"(systemd-socket-activate --accept --inetd, {ctx.cores} cores)")
    s.add("handshake sent to the first screen byte", first, "ms", 1,
          spread=f"p99 {quantile(first, 0.99):.1f}, max {max(first):.1f}")
    s.add("handshake sent to the instructions offer", offer, "ms", 1,
          spread=f"p99 {quantile(offer, 0.99):.1f}, max {max(offer):.1f}")
    s.add("CPU of a node to the instructions offer", cpu_offer, "ms", 2,
          spread=f"p99 {quantile(cpu_offer, 0.99):.2f}, max {max(cpu_offer):.2f}")
    s.add(f"total CPU of the {CALLERS} nodes at the menu, % of the machine "
          f"(a window of {window:.0f} s)", [idle_share / ctx.cores], "%", 3)
    s.add("memory per node (PSS)", pss, "MiB", 2,
          spread=f"{min(pss):.2f}-{max(pss):.2f}")
    s.add("memory per node (RSS)", rss, "MiB", 2,
          spread=f"{min(rss):.2f}-{max(rss):.2f}")
    distinct = len(set(started))
    s.note(f"node numbers of the {CALLERS} callers at once: {distinct} distinct, "
           f"{min(started, default=0)} to {max(started, default=0)}; "
           f"{len(ended)} given back at their ends (exit codes "
           f"{sorted(set(codes.get(pid) for pid in pids))}); the next caller took node {again}")
    return [s]
