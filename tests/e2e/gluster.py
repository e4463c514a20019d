"""A GlusterFS volume standing for a door directory shared by two machines: two bricks (replica 2)
on this host, glusterd and the bricks in a network namespace with only loopback, mounted twice
with the FUSE client. Everything is torn down on every way out.

    with Volume(options={"performance.quick-read": "off"}) as v:
        v.mounts          # the two mount points
        v.run_on(1, ...)  # a command in the second machine's place: a host name of its own

glusterd refuses bricks on 127.0.0.1, so the namespace's loopback gets 127.0.0.2 as well and
glusterd, the bricks and the clients use that."""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

# shares.py stands beside this file; the benchmarks load this module by its path.
if os.path.dirname(os.path.abspath(__file__)) not in sys.path:
    sys.path.append(os.path.dirname(os.path.abspath(__file__)))
import shares  # noqa: E402

ADDRESS = "127.0.0.2"
GLUSTERD_VOL = """volume management
    type mgmt/glusterd
    option working-directory {root}/glusterd
    option transport-type socket
    option transport.socket.bind-address {address}
    option transport.socket.listen-port 24007
    option transport.socket.read-fail-log off
    option ping-timeout 0
    option event-threads 1
    option glusterd-sockfile {root}/glusterd.socket
end-volume
"""


def missing():
    """Why this machine cannot hold the volume, or None."""
    return shares.missing("a GlusterFS volume needs root", "the GlusterFS client",
                          ("glusterd", "gluster", "glusterfs", "ip", "nsenter", "unshare"),
                          "scripts/setup.sh installs GlusterFS")


class Volume(shares.Share):
    def __init__(self, options=None):
        self.options = options or {}
        self.root = tempfile.mkdtemp(prefix="mfgl-")
        self.name = "mf" + os.path.basename(self.root).replace("mfgl-", "").replace("_", "")
        self.netns = f"mfgl-{os.getpid()}"
        self.mounts = [os.path.join(self.root, "m1"), os.path.join(self.root, "m2")]
        self.bricks = [os.path.join(self.root, "b1"), os.path.join(self.root, "b2")]

    def _ns(self, *argv, check=True, timeout=60):
        return subprocess.run(["nsenter", f"--net=/run/netns/{self.netns}", *argv], check=check,
                              timeout=timeout, capture_output=True, text=True)

    def gluster(self, *args, check=True):
        r = self._ns("gluster", f"--glusterd-sock={self.root}/glusterd.socket", "--mode=script",
                     *args, check=False)
        if check and r.returncode != 0:
            raise RuntimeError(f"gluster {' '.join(args)}: {r.stdout}{r.stderr}")
        return r.stdout

    def _start(self):
        for d in ("glusterd", "log", *self.bricks, *self.mounts):
            os.makedirs(os.path.join(self.root, d), exist_ok=True)
        with open(os.path.join(self.root, "glusterd.vol"), "w") as f:
            f.write(GLUSTERD_VOL.format(root=self.root, address=ADDRESS))
        subprocess.run(["ip", "netns", "add", self.netns], check=True)
        subprocess.run(["ip", "netns", "exec", self.netns, "ip", "link", "set", "lo", "up"],
                       check=True)
        subprocess.run(["ip", "netns", "exec", self.netns, "ip", "addr", "add", f"{ADDRESS}/8",
                        "dev", "lo"], check=True)
        self._ns("glusterd", "-f", f"{self.root}/glusterd.vol", "-p", f"{self.root}/glusterd.pid",
                 "-l", f"{self.root}/log/glusterd.log")
        deadline = time.time() + 20
        while self._ns("gluster", f"--glusterd-sock={self.root}/glusterd.socket",
                       "--mode=script", "peer", "status", check=False).returncode != 0:
            if time.time() > deadline:
                raise RuntimeError("glusterd did not answer")
            time.sleep(0.2)
        # Both bricks on one host: replica 2 needs force.
        self.gluster("volume", "create", self.name, "replica", "2",
                     *[f"{ADDRESS}:{b}" for b in self.bricks], "force")
        for key, value in self.options.items():
            self.gluster("volume", "set", self.name, key, value)
        self.gluster("volume", "start", self.name)
        for k, m in enumerate(self.mounts):
            self._ns("glusterfs", f"--volfile-server={ADDRESS}", f"--volfile-id={self.name}",
                     "-l", f"{self.root}/log/mount{k + 1}.log", m)
        deadline = time.time() + 20
        while not all(os.path.ismount(m) for m in self.mounts):
            if time.time() > deadline:
                raise RuntimeError("the volume did not mount")
            time.sleep(0.2)

    def _our_processes(self):
        """The gluster processes of this volume: glusterd, bricks, self-heal and clients."""
        pids = []
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            try:
                with open(f"/proc/{entry}/cmdline", "rb") as f:
                    cmd = f.read().replace(b"\0", b" ").decode(errors="replace")
            except OSError:
                continue
            if "gluster" in cmd and (self.root in cmd or f"shd/{self.name}" in cmd):
                pids.append(int(entry))
        return pids

    def close(self):
        shares.unmount(self.mounts, ["umount"])
        if os.path.exists(f"/run/netns/{self.netns}"):
            self.gluster("volume", "stop", self.name, "force", check=False)
            self.gluster("volume", "delete", self.name, check=False)
        for sig in (signal.SIGTERM, signal.SIGKILL):
            pids = self._our_processes()
            for pid in pids:
                try:
                    os.kill(pid, sig)
                except ProcessLookupError:
                    pass
            deadline = time.time() + 5
            while pids and self._our_processes() and time.time() < deadline:
                time.sleep(0.1)
        subprocess.run(["ip", "netns", "delete", self.netns], capture_output=True)
        shutil.rmtree(self.root, ignore_errors=True)
        shutil.rmtree(f"/var/run/gluster/vols/{self.name}", ignore_errors=True)
