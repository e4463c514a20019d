"""A CephFS file system standing for a door directory shared by two machines: one monitor, one
manager, one OSD (its objects kept in memory) and one MDS, all in a network namespace with only
loopback, mounted twice with the FUSE client under two client names of their own. Everything is
torn down on every way out.

    with FileSystem() as fs:
        fs.mounts         # the two mount points (client.m1, client.m2)

The daemons run in the foreground as this module's own children, so that they are ended by
their ids; the cluster's keys are left out (no authentication): nothing but loopback reaches it.
Its timers are shortened so that it is up in seconds."""
import ctypes
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import uuid

# shares.py stands beside this file; the benchmarks load this module by its path.
if os.path.dirname(os.path.abspath(__file__)) not in sys.path:
    sys.path.append(os.path.dirname(os.path.abspath(__file__)))
import shares  # noqa: E402

ADDRESS = "127.0.0.1"
# What the sysop's guide gives for a door directory on CephFS: the MDS writes its journal out at
# each tick, and a file written through one client and then looked up through another waits for
# that write (the first client's write capability given back is journaled, not flushed).
GUIDE_MDS_OPTIONS = {"mds tick interval": "0.1"}
CEPH_CONF = """[global]
fsid = {fsid}
mon host = [v2:{address}:3300]
mon initial members = a
auth cluster required = none
auth service required = none
auth client required = none
ms bind ipv6 = false
run dir = {root}/run
admin socket = {root}/run/$name.asok
log file = {root}/log/$name.log
pid file = {root}/run/$name.pid
keyring = {root}/keyring
mon data = {root}/$name
osd data = {root}/$name
mds data = {root}/$name
mgr data = {root}/$name
osd objectstore = memstore
memstore device bytes = 536870912
osd pool default size = 1
osd pool default min size = 1
osd pool default pg autoscale mode = off
osd crush chooseleaf type = 0
mon allow pool size one = true
mon warn on pool no redundancy = false
mon osd down out interval = 0
osd heartbeat grace = 60
mgr initial modules =
mds beacon interval = 1
mon mgr beacon grace = 60
{sections}
"""


PR_SET_PDEATHSIG = 1


def _stop(signum, frame):
    raise SystemExit(128 + signum)


def _die_with_parent():
    # No daemon outlives the process that started it: were that killed outright, the kernel
    # ends its daemons, and only their mount points are left behind.
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGKILL)


def missing():
    """Why this machine cannot hold the file system, or None."""
    return shares.missing("a CephFS cluster in a network namespace needs root",
                          "the CephFS client",
                          ("ceph", "ceph-mon", "ceph-mgr", "ceph-osd", "ceph-mds", "ceph-fuse",
                           "monmaptool", "ip", "nsenter"),
                          "scripts/setup.sh --tests installs Ceph")


class FileSystem(shares.Share):
    def __init__(self, mds_options=None, client_options=None):
        self.sections = {"mds": mds_options or {}, "client": client_options or {}}
        self.root = tempfile.mkdtemp(prefix="mfceph-")
        self.conf = os.path.join(self.root, "ceph.conf")
        self.netns = f"mfceph-{os.getpid()}-{os.path.basename(self.root)[-6:]}"
        self.mounts = [os.path.join(self.root, "m1"), os.path.join(self.root, "m2")]
        self.daemons = []  # Popen of each daemon and client, in the order started
        self.started_in = None  # seconds from nothing to both mounts

    def _ns(self, *argv):
        return ["nsenter", f"--net=/run/netns/{self.netns}", *argv]

    def ceph(self, *args, check=True):
        r = subprocess.run(self._ns("ceph", "-c", self.conf, "--connect-timeout", "20", *args),
                           capture_output=True, text=True, timeout=60)
        if check and r.returncode != 0:
            raise RuntimeError(f"ceph {' '.join(args)}: {r.stdout}{r.stderr}")
        return r.stdout

    def _daemon(self, *argv):
        log = open(os.path.join(self.root, "log", "daemons.out"), "ab")
        p = subprocess.Popen(self._ns(*argv, "-c", self.conf, "-f"), stdout=log,
                             stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL,
                             preexec_fn=_die_with_parent)
        log.close()
        self.daemons.append(p)
        return p

    def _wait(self, what, done, timeout=60):
        deadline = time.time() + timeout
        while not done():
            for p in self.daemons:
                if p.poll() is not None:
                    raise RuntimeError(f"{' '.join(p.args[2:4])} ended ({p.returncode}) while "
                                       f"waiting for {what}: see {self.root}/log")
            if time.time() > deadline:
                raise RuntimeError(f"{what}: not within {timeout} s")
            time.sleep(0.1)

    def __enter__(self):
        # A test stopped by a signal (ctest's timeout, Ctrl-C) unwinds through close() too.
        self._handlers = {}
        if threading.current_thread() is threading.main_thread():
            for sig in (signal.SIGTERM, signal.SIGHUP):
                self._handlers[sig] = signal.signal(sig, _stop)
        return super().__enter__()

    def _start(self):
        t0 = time.time()
        for d in ("run", "log", "mon.a", "osd.0", "mds.a", "mgr.x", *self.mounts):
            os.makedirs(os.path.join(self.root, d), exist_ok=True)
        sections = "".join(f"[{name}]\n" + "".join(f"{k} = {v}\n" for k, v in options.items())
                           for name, options in self.sections.items() if options)
        with open(self.conf, "w") as f:
            f.write(CEPH_CONF.format(fsid=uuid.uuid4(), root=self.root, address=ADDRESS,
                                     sections=sections))
        subprocess.run(["ip", "netns", "add", self.netns], check=True)
        subprocess.run(["ip", "netns", "exec", self.netns, "ip", "link", "set", "lo", "up"],
                       check=True)
        monmap = os.path.join(self.root, "monmap")
        subprocess.run(["monmaptool", "-c", self.conf, "--create", "--clobber", "--fsid",
                        self._fsid(), "--addv", "a", f"[v2:{ADDRESS}:3300]", monmap],
                       check=True, capture_output=True)
        subprocess.run(["ceph-mon", "-c", self.conf, "--mkfs", "-i", "a", "--monmap", monmap],
                       check=True, capture_output=True, timeout=60)
        self._daemon("ceph-mon", "-i", "a")
        osd_uuid = str(uuid.uuid4())
        self.ceph("osd", "new", osd_uuid)
        subprocess.run(self._ns("ceph-osd", "-c", self.conf, "-i", "0", "--mkfs", "--osd-uuid",
                                osd_uuid), check=True, capture_output=True, timeout=60)
        self._daemon("ceph-osd", "-i", "0")
        self._daemon("ceph-mgr", "-i", "x")
        self.ceph("osd", "pool", "create", "mf_meta", "8")
        self.ceph("osd", "pool", "create", "mf_data", "8")
        self.ceph("fs", "new", "mf", "mf_meta", "mf_data")
        self._daemon("ceph-mds", "-i", "a")
        self._wait("the MDS active", lambda: "up:active" in self.ceph("mds", "stat"))
        for k, m in enumerate(self.mounts):
            self._daemon("ceph-fuse", "--id", f"m{k + 1}", m)
        self._wait("both mounts", lambda: all(os.path.ismount(m) for m in self.mounts))
        self.started_in = time.time() - t0

    def _fsid(self):
        with open(self.conf) as f:
            for line in f:
                if line.startswith("fsid = "):
                    return line.split("=", 1)[1].strip()
        raise RuntimeError("no fsid")

    def close(self):
        shares.unmount(self.mounts, ["umount"])
        # Clients first, then the daemons in the reverse of their start.
        for p in reversed(self.daemons):
            if p.poll() is None:
                p.send_signal(signal.SIGTERM)
        deadline = time.time() + 5
        for p in reversed(self.daemons):
            try:
                p.wait(max(0.1, deadline - time.time()))
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()
        if os.path.exists(f"/run/netns/{self.netns}"):
            subprocess.run(["ip", "netns", "delete", self.netns], capture_output=True)
        shutil.rmtree(self.root, ignore_errors=True)
        for sig, handler in getattr(self, "_handlers", {}).items():
            signal.signal(sig, handler)
        self._handlers = {}
