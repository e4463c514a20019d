"""What the tests' shared file systems (GlusterFS in gluster.py, sshfs in sshfs.py, CephFS in
ceph.py) have in common: the check that this machine can hold one, the context that brings it up
and always takes it down, and the unmounting of its mounts."""
import os
import shutil
import subprocess


def missing(root_needed_by, fuse_client, tools, installed_by):
    """Why this machine cannot hold the file system, or None: it needs root, FUSE for its client
    and the tools."""
    if os.geteuid() != 0:
        return f"not root: {root_needed_by}"
    if not os.path.exists("/dev/fuse"):
        return f"no FUSE on this machine (/dev/fuse): {fuse_client} cannot mount"
    for tool in tools:
        if shutil.which(tool) is None:
            return f"{tool} is not installed ({installed_by})"
    return None


def unmount(mounts, command):
    """Unmounts every mount point that is mounted with command (a list), lazily where that
    fails."""
    for m in mounts:
        if os.path.ismount(m):
            if subprocess.run([*command, m], capture_output=True).returncode != 0:
                subprocess.run(["umount", "-l", m], capture_output=True)


class Share:
    """A context for what a test brings up on this host (a file system and its mounts, an sshd and
    its accounts): entering runs _start(), which brings it up; leaving, or a _start() that fails
    part-way, runs close(), which takes down whatever of it is up."""

    def __enter__(self):
        try:
            self._start()
        except BaseException:
            self.close()
            raise
        return self

    def __exit__(self, *exc):
        self.close()
