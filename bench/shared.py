"""Twenty nodes playing at once in one door directory on a GlusterFS volume mounted twice, as by
two machines (ten nodes through each mount, the second mount's under a host name of their own):
commits per second, and the lock's waits and holds, at the volume's defaults and with the three
client caches that serve old copies off. The volume is the end-to-end tests' (tests/e2e/gluster.py)."""
import importlib.util
import os

import many

# Loaded by its path: the end-to-end tests' folder has modules of the bench's names.
_spec = importlib.util.spec_from_file_location(
    "gluster", os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                            "tests", "e2e", "gluster.py"))
gluster = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(gluster)
Volume, missing = gluster.Volume, gluster.missing

CACHES_OFF = {"performance.stat-prefetch": "off", "performance.quick-read": "off",
              "performance.open-behind": "off"}
SECOND_HOST = ["unshare", "-u", "sh", "-c", 'hostname moonflip-b && exec "$@"', "sh"]


def measure(ctx):
    why = missing()
    if why:
        raise RuntimeError(why)
    sections = []
    p = ctx.params
    for label, options in (("at the volume's defaults", {}),
                           ("stat-prefetch, quick-read, open-behind off", CACHES_OFF)):
        ctx.progress(f"shared volume: {label}")
        with Volume(options) as v:
            first = many.prepared_door_dir(ctx, "door", where=v.mounts[0], rounds=1)
            dirs = [first, os.path.join(v.mounts[1], "door")]
            many.lock_contention(
                ctx, sections, door_dirs=dirs,
                before=lambda k: SECOND_HOST if k % 2 else [],
                title=f"4b. {p.lock_nodes} nodes on a GlusterFS volume mounted twice, {label} "
                      f"({p.lock_windows} window(s) of {p.lock_window:.0f} s; strace -ttt -T "
                      "-e trace=fcntl)")
    return sections
