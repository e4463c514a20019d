"""Twenty nodes playing at once in one door directory on a share mounted twice, as by two
machines (ten nodes through each mount, the second mount's under a host name of their own):
commits per second, and the lock's waits and holds. On a GlusterFS volume at its defaults and
with the three client caches that serve old copies off, and on CephFS through two ceph-fuse
clients at the MDS's defaults and with the MDS tick the sysop's guide gives. The shares are the
end-to-end tests' (tests/e2e/gluster.py, tests/e2e/ceph.py)."""
import importlib.machinery
import os
import types

import many


def _e2e_module(name):
    # Loaded by its path: the end-to-end tests' folder has modules of the bench's names.
    path = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                        "tests", "e2e", f"{name}.py")
    module = types.ModuleType(name)
    module.__file__ = path
    importlib.machinery.SourceFileLoader(name, path).exec_module(module)
    return module


gluster = _e2e_module("gluster")
ceph = _e2e_module("ceph")
Volume, missing = gluster.Volume, gluster.missing

CACHES_OFF = {"performance.stat-prefetch": "off", "performance.quick-read": "off",
              "performance.open-behind": "off"}
SECOND_HOST = ["unshare", "-u", "sh", "-c", 'hostname moonflip-b && exec "$@"', "sh"]


def _two_mounts(ctx, sections, mounts, title):
    # The share through two mounts: every other node plays through the second, under the second
    # host's name.
    first = many.prepared_door_dir(ctx, "door", where=mounts[0], rounds=1)
    many.lock_contention(
        ctx, sections, door_dirs=[first, os.path.join(mounts[1], "door")],
        before=lambda k: SECOND_HOST if k % 2 else [], title=title)


def measure(ctx):
    why = missing() or ceph.missing()
    if why:
        raise RuntimeError(why)
    sections = []
    p = ctx.params
    for label, options in (("at the volume's defaults", {}),
                           ("stat-prefetch, quick-read, open-behind off", CACHES_OFF)):
        ctx.progress(f"shared volume: {label}")
        with Volume(options) as v:
            _two_mounts(ctx, sections, v.mounts,
                        f"4b. {p.lock_nodes} nodes on a GlusterFS volume mounted twice, {label} "
                        f"({p.lock_windows} window(s) of {p.lock_window:.0f} s; strace -ttt -T "
                        "-e trace=fcntl)")
    for label, mds in (("at the MDS's defaults", {}),
                       ("mds_tick_interval 0.1, as the guide gives", ceph.GUIDE_MDS_OPTIONS)):
        ctx.progress(f"shared volume: CephFS, {label}")
        with ceph.FileSystem(mds_options=mds) as fs:
            _two_mounts(ctx, sections, fs.mounts,
                        f"4c. {p.lock_nodes} nodes on CephFS mounted twice with ceph-fuse "
                        f"(client.m1, client.m2), {label} (the cluster up in "
                        f"{fs.started_in:.1f} s; {p.lock_windows} window(s) of "
                        f"{p.lock_window:.0f} s; strace -ttt -T -e trace=fcntl)")
    return sections
