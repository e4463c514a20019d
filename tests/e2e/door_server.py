"""A door server as BBSes meet it: the door started per connection by systemd's socket
activation tool (`systemd-socket-activate --accept --inetd`, one listening port per BBS), a
door directory whose control file lists the BBSes' tags and links, and a caller that speaks
rlogin as a door-server BBS does: the handshake `NUL user NUL [TAG]user NUL terminal NUL`, the
server's NUL, and the window size when the server asks for it with its urgent byte.

    with DoorDir() as d:
        server_door(d, {"NOWL": ["port:%d" % a], "RIVR": ["port:%d" % b]})
        with ActivatedServer(d, [a, b]) as server:
            c = RloginCaller(a, "[NOWL]Mary Smith")
            c.wait_for("Instructions?")
            c.send("n")
            server.exit_code(c)                 # the node's, once it has ended

SshServer (below) is OpenSSH's sshd in a network namespace that has only its loopback, with an
account per BBS whose sshd_config block is the one the sysop's guide prints.
"""
import os
import re
import select
import shutil
import signal
import socket
import subprocess
import tempfile
import time

from caller import CONTROL, door_env, plain
from harness import BIN, SOURCE
from shares import Share
from terminals import BBS, CallerTerminal

GUIDE = os.path.join(SOURCE, "docs", "sysop-guide.md")
WINDOW_REQUEST = 0x80  # the server's urgent byte: send the window size
WINDOW_MAGIC = b"\xff\xffss"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def handshake(server_user, client_user="bbs", terminal="ansi/38400"):
    """The four fields of an rlogin connection's start, as a door-server BBS sends them."""
    fields = ["", client_user, server_user, terminal]
    return b"".join(f.encode("latin-1") + b"\0" for f in fields)


def window_message(rows=25, cols=80):
    return WINDOW_MAGIC + bytes([rows >> 8, rows & 255, cols >> 8, cols & 255, 0, 0, 0, 0])


def server_door(d, tags, extra=(), settings=None):
    """Makes d a door server's directory: the control file with a BBSTAG line for each tag
    (its links a list of words) and the extra lines, a log, and the game's settings."""
    lines = [f"BBSTAG {tag} {' '.join(links)}" for tag, links in tags.items()]
    d.write("MOONFLIP.CTL", CONTROL + "LOGFILE MOONFLIP.LOG\r\n"
            + "".join(line + "\r\n" for line in [*lines, *extra]))
    if settings is not None:
        d.write("MOONFLIP.CFG", settings)


def log_lines(d):
    try:
        return d.read("MOONFLIP.LOG").decode("latin-1").splitlines()
    except FileNotFoundError:
        return []


NODE_STARTS = re.compile(r" node (\d+) start: ")
NODE_ENDS = re.compile(r" node (\d+) end: ")


def nodes_started(d):
    """The node numbers of the log's start lines, in their order."""
    return [int(m.group(1)) for m in map(NODE_STARTS.search, log_lines(d)) if m]


def nodes_ended(d):
    return [int(m.group(1)) for m in map(NODE_ENDS.search, log_lines(d)) if m]


class ActivatedServer:
    """systemd-socket-activate listening on the ports of the loopback and starting the door
    with the rlogin binding on each connection (its standard input and output), in the door
    directory; before is put in front of the tool's command (taskset, nsenter). What the tool
    and the doors say on standard error goes to a file, from which the nodes' process ids and
    exit codes are read."""

    CONNECTION = re.compile(r"Connection from ([0-9.]+):(\d+) to ")
    SPAWNED = re.compile(r"Spawned .* as PID (\d+)\.")
    DIED = re.compile(r"Child (\d+) died with code (-?\d+)")

    def __init__(self, d, ports, before=(), env=None, host="127.0.0.1"):
        self.d = d
        # Beside the door directory, not in it: it is read once more when the tool is stopped.
        fd, self.said = tempfile.mkstemp(prefix="mfactivate-")
        os.close(fd)
        listens = [a for p in ports for a in ("-l", f"{host}:{p}")]
        argv = [*before, "systemd-socket-activate", "--accept", "--inetd", *listens,
                os.path.join(BIN, "moonflip"), "/P" + d.path, "/Crlogin"]
        with open(self.said, "wb") as out:
            self.proc = subprocess.Popen(argv, cwd=d.path, env=door_env(env),
                                         stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                         stderr=out, start_new_session=True)
        end = time.time() + 20
        while self.text().count("Listening on ") < len(ports):
            if self.proc.poll() is not None or time.time() > end:
                raise AssertionError("systemd-socket-activate did not listen:\n" + self.text())
            time.sleep(0.02)

    def text(self):
        with open(self.said, "rb") as f:
            return f.read().decode("utf-8", "replace")

    def pid_of(self, client_port, timeout=20.0):
        """The process id of the node started for the connection from client_port."""
        end = time.time() + timeout
        while time.time() < end:
            lines = self.text().splitlines()
            for k, line in enumerate(lines):
                m = self.CONNECTION.search(line)
                if m and int(m.group(2)) == client_port:
                    for later in lines[k + 1:]:
                        spawned = self.SPAWNED.search(later)
                        if spawned:
                            return int(spawned.group(1))
            time.sleep(0.02)
        raise AssertionError(f"no node for the connection from port {client_port}:\n"
                             + self.text())

    def exit_codes(self):
        return {int(m.group(1)): int(m.group(2)) for m in self.DIED.finditer(self.text())}

    def exit_code(self, caller, timeout=20.0):
        """The exit code of the caller's node, once it has ended."""
        pid = self.pid_of(caller.client_port)
        end = time.time() + timeout
        while time.time() < end:
            codes = self.exit_codes()
            if pid in codes:
                return codes[pid]
            caller.pump(0.05)
        raise AssertionError(f"node {pid} did not end; the caller received:\n{caller.text()}")

    def wait_all_ended(self, count, timeout=30.0):
        """Waits until count nodes have been started and all have ended; their exit codes."""
        end = time.time() + timeout
        while time.time() < end:
            spawned, codes = self.spawned(), self.exit_codes()
            if len(spawned) >= count and all(pid in codes for pid in spawned):
                return [codes[pid] for pid in spawned]
            time.sleep(0.05)
        raise AssertionError(f"not {count} nodes ended:\n" + self.text())

    def spawned(self):
        return [int(m.group(1)) for m in self.SPAWNED.finditer(self.text())]

    def close(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        codes = self.exit_codes()
        for pid in self.spawned():
            if pid not in codes:
                try:
                    os.kill(pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
        os.unlink(self.said)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


class RloginCaller:
    """A caller of a door-server BBS on a TCP connection to the port (or on a connected socket
    given): sends the handshake, reads the server's NUL, answers the window-size request with
    rows and columns, and shows what the door sent on a BBS terminal (which also answers the
    door's cursor reports, as the caller's program would)."""

    def __init__(self, port=None, server_user="", client_user="bbs", terminal="ansi/38400",
                 sock=None, rows=25, cols=80, host="127.0.0.1"):
        self.sock = sock or socket.create_connection((host, port), timeout=20)
        self.sock.settimeout(None)
        # The port the connection comes from, by which the node's process is found; none for
        # a channel handed over as a socket pair.
        self.client_port = (self.sock.getsockname()[1]
                            if self.sock.family in (socket.AF_INET, socket.AF_INET6) else None)
        self.size = (rows, cols)
        self.received = b""
        self.answer = None  # the server's first byte, NUL when it took the handshake
        self.window_requests = 0
        self.ended = False
        self.terminal = CallerTerminal(kind=BBS)
        self.sock.sendall(handshake(server_user, client_user, terminal))

    def pump(self, timeout):
        """Takes what arrives within timeout seconds, the urgent byte apart; True when
        something did."""
        if self.ended:
            time.sleep(timeout)
            return False
        readable, _, urgent = select.select([self.sock], [], [self.sock], timeout)
        if urgent:
            try:
                flag = self.sock.recv(1, socket.MSG_OOB)
            except OSError:  # taken already, or the mark passed
                flag = b""
            if flag and flag[0] & WINDOW_REQUEST:
                self.window_requests += 1
                self.sock.sendall(window_message(*self.size))
            return True
        if not readable:
            return False
        try:
            data = self.sock.recv(65536)
        except OSError:
            data = b""
        if not data:
            self.ended = True
            return False
        if self.answer is None:
            self.answer, data = data[:1], data[1:]
        self.received += data
        self.terminal.feed(data)
        reply = self.terminal.answers()
        if reply:
            self.sock.sendall(reply)
        return True

    def text(self, since=0):
        return plain(self.received[since:])

    def drain(self):
        while self.pump(0):
            pass

    def mark(self):
        """How many bytes the door has sent so far (taking what has arrived)."""
        self.drain()
        return len(self.received)

    def wait_for(self, needle, since=0, timeout=20.0):
        """Waits until the door has sent needle (in plain text) after byte since."""
        end = time.time() + timeout
        while time.time() < end:
            if needle in self.text(since):
                return
            if not self.pump(0.05) and self.ended:
                break
        raise AssertionError(f"{needle!r} never reached the caller; received:\n{self.text()}")

    def wait_end(self, timeout=20.0):
        """Waits until the door closes the line; what the caller received."""
        end = time.time() + timeout
        while not self.ended and time.time() < end:
            self.pump(0.05)
        if not self.ended:
            raise AssertionError(f"the line did not end; received:\n{self.text()}")
        return self.text()

    def send(self, data):
        self.sock.sendall(data if isinstance(data, bytes) else data.encode("latin-1"))

    def rows(self):
        self.drain()
        return self.terminal.rows()

    def type_keys(self, keys):
        """Types keys as terminal_game's steps name them ("<Return>", "<BackSpace>")."""
        for key in keys:
            self.send(NAMED_KEYS.get(key, key))

    def close(self):
        self.sock.close()


NAMED_KEYS = {"<Return>": "\r", "<BackSpace>": "\b"}


def visit_to_menu(c):
    c.wait_for("Would you like Instructions? (y/N):")
    c.send("n")
    c.wait_for("]uit:")


def leave(c):
    """Q at the menu, a key at the scores; the line ends."""
    mark = c.mark()
    c.send("q")
    c.wait_for("Press [ANY KEY] to Continue:", since=mark)
    c.send("x")
    return c.wait_end()


def guide_match_block(user, port):
    """The sshd_config block the sysop's guide gives a BBS's account, for this user and port."""
    with open(GUIDE, encoding="utf-8") as f:
        guide = f.read()
    m = re.search(r"\n    (Match User bbs-nowl\n(?:        .*\n)+)", guide)
    assert m, "the guide prints no Match block for bbs-nowl"
    block = m.group(1).replace("bbs-nowl", user).replace("127.0.0.1:5131", f"127.0.0.1:{port}")
    assert f"PermitOpen 127.0.0.1:{port}\n" in block, block
    return "\n".join(line.strip() for line in block.splitlines()) + "\n"


def guide_account_command(user):
    """The command by which the sysop's guide makes a BBS's account, for this user."""
    with open(GUIDE, encoding="utf-8") as f:
        guide = f.read()
    m = re.search(r"\n    (adduser --system .* bbs-nowl)\n", guide)
    assert m, "the guide makes no account bbs-nowl"
    return m.group(1).replace("bbs-nowl", user).split()


def sshd_missing():
    if os.geteuid() != 0:
        return "not root: the test makes system users and a network namespace"
    for tool in ("/usr/sbin/sshd", "ssh", "ssh-keygen", "ip", "nsenter", "adduser", "deluser",
                 "systemd-socket-activate"):
        if shutil.which(tool) is None:
            return f"{tool} is not installed (scripts/setup.sh installs openssh-server)"
    return None


class SshServer(Share):
    """OpenSSH's sshd on port 22 of a network namespace of its own, where only the loopback
    is, with one system user per BBS (made here, removed on close) and, for each, the guide's
    Match block: forwarding to that BBS's port alone. bbs(name) gives the argv of the BBS's
    side: ssh with the BBS's key, as its account, in the namespace. run(argv) runs a command
    there."""

    def __init__(self, accounts):
        self.accounts = accounts  # name: the loopback port it may forward to
        # Under /run, whose directories only root may write: sshd's strict modes refuse keys
        # below a directory that others may write, as /tmp is.
        self.root = tempfile.mkdtemp(prefix="mfsrv-", dir="/run")
        os.chmod(self.root, 0o755)
        self.netns = f"mfsrv-{os.getpid()}"
        self.users = {}
        self.sshd = None
        self.clients = []

    def ns(self, argv):
        return ["nsenter", f"--net=/run/netns/{self.netns}", *argv]

    def _start(self):
        subprocess.run(["ip", "netns", "add", self.netns], check=True)
        subprocess.run(self.ns(["ip", "link", "set", "lo", "up"]), check=True)
        keys = os.path.join(self.root, "keys")
        os.makedirs(keys, mode=0o755)
        host = os.path.join(self.root, "host")
        subprocess.run(["ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", host], check=True)
        blocks = []
        for name, port in self.accounts.items():
            user = f"mf{os.getpid() % 100000}{name}"[:31]
            subprocess.run(guide_account_command(user), check=True, capture_output=True)
            self.users[name] = user
            key = os.path.join(self.root, f"{name}.key")
            subprocess.run(["ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", key],
                           check=True)
            shutil.copy(key + ".pub", os.path.join(keys, f"{user}.pub"))
            os.chmod(os.path.join(keys, f"{user}.pub"), 0o644)
            blocks.append(guide_match_block(user, port)
                          .replace("/etc/ssh/door-server/", keys + "/"))
        os.makedirs("/run/sshd", exist_ok=True)
        config = os.path.join(self.root, "sshd_config")
        with open(config, "w") as f:
            f.write(f"ListenAddress 127.0.0.1:22\nHostKey {host}\nPidFile {self.root}/sshd.pid\n"
                    "UsePAM yes\nPermitRootLogin no\nPasswordAuthentication no\n"
                    "AuthorizedKeysFile none\n" + "".join(blocks))
        subprocess.run(["/usr/sbin/sshd", "-t", "-f", config], check=True, capture_output=True)
        self.log = os.path.join(self.root, "sshd.log")
        with open(self.log, "wb") as said:
            self.sshd = subprocess.Popen(self.ns(["/usr/sbin/sshd", "-D", "-e", "-f", config]),
                                         stdout=subprocess.DEVNULL, stderr=said,
                                         start_new_session=True)
        end = time.time() + 20
        while b"Server listening on 127.0.0.1 port 22" not in self._said():
            if self.sshd.poll() is not None or time.time() > end:
                raise RuntimeError("the test's sshd did not start:\n" + self._said().decode())
            time.sleep(0.05)

    def _said(self):
        with open(self.log, "rb") as f:
            return f.read()

    def bbs(self, name, *args, command=()):
        """ssh as the BBS's account, with its key, in the namespace, with the options args and
        the remote command."""
        return self.ns(["ssh", "-i", os.path.join(self.root, f"{name}.key"), "-p", "22",
                        "-o", "StrictHostKeyChecking=no", "-o", "UserKnownHostsFile=/dev/null",
                        "-o", "BatchMode=yes", "-o", "LogLevel=ERROR",
                        "-o", "ExitOnForwardFailure=yes", *args,
                        f"{self.users[name]}@127.0.0.1", *command])

    def channel(self, name, port):
        """ssh -W: a channel of the BBS's account to the port on the server's loopback, on the
        process's standard input and output, which are one end of a socket pair; the process
        and the other end."""
        mine, theirs = socket.socketpair()
        proc = subprocess.Popen(self.bbs(name, "-W", f"127.0.0.1:{port}"), stdin=theirs,
                                stdout=theirs, stderr=subprocess.PIPE, start_new_session=True)
        theirs.close()
        self.clients.append(proc)
        return proc, mine

    def close(self):
        for proc in self.clients:
            if proc.poll() is None:
                proc.kill()
            proc.wait()
            proc.stderr.close()
        if self.sshd is not None and self.sshd.poll() is None:
            self.sshd.send_signal(signal.SIGTERM)
            try:
                self.sshd.wait(10)
            except subprocess.TimeoutExpired:
                self.sshd.kill()
                self.sshd.wait()
        for user in self.users.values():
            # A session of the user's that sshd is still closing keeps deluser from removing
            # it for a moment.
            end = time.time() + 20
            while subprocess.run(["deluser", "--system", user], capture_output=True).returncode:
                if time.time() > end:
                    raise AssertionError(f"the test's user {user} could not be removed")
                time.sleep(0.1)
            subprocess.run(["delgroup", "--system", user], capture_output=True)
        subprocess.run(["ip", "netns", "delete", self.netns], capture_output=True)
        shutil.rmtree(self.root, ignore_errors=True)

