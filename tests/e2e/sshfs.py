"""A directory of this host shared over sshfs, mounted twice, as by two machines: an sshd of the
test's own on a free loopback port (its own host key, config and client key, run as this user),
and two sshfs mounts of one directory. Everything is torn down on every way out.

    with SshfsShare() as s:
        s.served   # the directory on the server's side
        s.mounts   # the two mount points"""
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

# shares.py stands beside this file; the benchmarks load this module by its path.
if os.path.dirname(os.path.abspath(__file__)) not in sys.path:
    sys.path.append(os.path.dirname(os.path.abspath(__file__)))
import shares  # noqa: E402

SSHD = "/usr/sbin/sshd"


def missing():
    """Why this machine cannot hold the share, or None."""
    return shares.missing("the test's sshd logs this user in, and sshfs mounts, as root",
                          "sshfs", (SSHD, "ssh-keygen", "sshfs", "fusermount3"),
                          "scripts/setup.sh installs sshfs and openssh-server")


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class SshfsShare(shares.Share):
    def __init__(self):
        self.root = tempfile.mkdtemp(prefix="mfssh-")
        self.served = os.path.join(self.root, "served")
        self.mounts = [os.path.join(self.root, "m1"), os.path.join(self.root, "m2")]
        self.sshd = None

    def _start(self):
        for d in (self.served, *self.mounts):
            os.makedirs(d)
        os.chmod(self.root, 0o755)
        key, host = os.path.join(self.root, "id"), os.path.join(self.root, "host")
        for k in (key, host):
            subprocess.run(["ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", k], check=True)
        authorized = os.path.join(self.root, "authorized")
        shutil.copy(key + ".pub", authorized)
        os.chmod(authorized, 0o600)
        os.makedirs("/run/sshd", exist_ok=True)  # sshd's privilege separation directory
        self.port = free_port()
        config = os.path.join(self.root, "sshd_config")
        with open(config, "w") as f:
            f.write(f"ListenAddress 127.0.0.1:{self.port}\nHostKey {host}\n"
                    f"AuthorizedKeysFile {authorized}\nPidFile {self.root}/sshd.pid\n"
                    "PermitRootLogin prohibit-password\nPasswordAuthentication no\n"
                    "KbdInteractiveAuthentication no\nUsePAM no\nStrictModes no\n"
                    "Subsystem sftp internal-sftp\n")
        self.sshd = subprocess.Popen([SSHD, "-D", "-e", "-f", config],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.time() + 20
        while True:
            try:
                socket.create_connection(("127.0.0.1", self.port), timeout=1).close()
                break
            except OSError:
                if self.sshd.poll() is not None or time.time() > deadline:
                    raise RuntimeError("the test's sshd did not start")
                time.sleep(0.1)
        user = os.environ.get("USER") or "root"
        for m in self.mounts:
            subprocess.run(["sshfs", f"{user}@127.0.0.1:{self.served}", m, "-p", str(self.port),
                            "-o", f"IdentityFile={key},StrictHostKeyChecking=no,"
                            "UserKnownHostsFile=/dev/null,LogLevel=ERROR,BatchMode=yes"],
                           check=True, timeout=60, capture_output=True)
        deadline = time.time() + 20
        while not all(os.path.ismount(m) for m in self.mounts):
            if time.time() > deadline:
                raise RuntimeError("the share did not mount")
            time.sleep(0.1)

    def close(self):
        shares.unmount(self.mounts, ["fusermount3", "-u"])
        if self.sshd is not None and self.sshd.poll() is None:
            self.sshd.send_signal(signal.SIGTERM)
            try:
                self.sshd.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.sshd.kill()
                self.sshd.wait()
        shutil.rmtree(self.root, ignore_errors=True)
