"""Idle cost per node: doors waiting at the main menu, with a remote caller connected (a node with
no terminal, as a BBS starts one, and the same with mfmonitor attached to it) and at the sysop's
keyboard, over one measuring window. Every node's CPU time, wake-ups (voluntary context
switches) and resident memory are read from /proc; one more node of each kind is counted by
strace -c over the same window (not in the CPU figures: tracing costs the traced)."""
import os
import shlex
import signal
import subprocess
import time

from nodes import LocalNode, RemoteNode, Tmux, cpu_ns, make_door_dir, pss_kb, status, \
    write_dorinfo
from table import Section

TARGET_CPU = ("<= 0.05 %", lambda v: v <= 0.05)
TARGET_WAKE = ("<= 60 /min", lambda v: v <= 60)
TARGET_WAKE_UNSEEN = ("<= 2 /min", lambda v: v <= 2)
TARGET_RSS = ("<= 4 MiB", lambda v: v <= 4.0)


def start_remote(ctx, door_dir, k):
    drop = write_dorinfo(os.path.join(ctx.work, "idle-drop", str(k)), first=f"IDLE{k}")
    node = RemoteNode(ctx.binary, door_dir, drop)
    node.wait_prompt()
    node.answer(b"n")
    return node


def attach_monitor(ctx, tmux, door_dir, name):
    """mfmonitor attached to the door directory's node 1 in a tmux pane of 80 by 26; returns
    once the node's status row shows in it."""
    monitor = os.path.join(os.path.dirname(ctx.binary), "mfmonitor")
    env = " ".join(f"{k}={shlex.quote(v)}" for k, v in
                   {"TERM": "xterm-256color", "LANG": "C.UTF-8"}.items())
    command = f"cd {shlex.quote(door_dir)} && exec env {env} {shlex.quote(monitor)} 1"
    tmux.run("new-session", "-d", "-s", name, "-x", "80", "-y", "26", command)
    end = time.time() + 15
    while time.time() < end:
        if "- Node 1" in tmux.run("capture-pane", "-p", "-t", name, check=False):
            return
        time.sleep(0.05)
    raise RuntimeError("mfmonitor never showed the node's status row")


def syscall_count(trace_file):
    """The calls on strace -c's total line, or None."""
    try:
        with open(trace_file) as f:
            for line in f:
                fields = line.split()
                if fields and fields[-1] == "total":
                    return int(fields[3])
    except (OSError, ValueError, IndexError):
        pass
    return None


def measure(ctx):
    p = ctx.params
    window = p.idle_window
    remote_dir = make_door_dir(os.path.join(ctx.work, "idle-remote"))
    local_dir = make_door_dir(os.path.join(ctx.work, "idle-local"), remote=False)
    tmux = Tmux()
    remote, watched, local = [], [], []
    try:
        remote = [start_remote(ctx, remote_dir, k) for k in range(p.idle_nodes + 1)]
        # Each watched node is node 1 of a door directory of its own, with its own monitor.
        for k in range(p.idle_nodes + 1):
            watched_dir = make_door_dir(os.path.join(ctx.work, f"idle-watched-{k}"))
            watched.append(start_remote(ctx, watched_dir, k))
            attach_monitor(ctx, tmux, watched_dir, f"m{k}")
        local = []
        for k in range(p.idle_nodes + 1):
            node = LocalNode(tmux, ctx.binary, local_dir, f"n{k}")
            node.to_menu()
            local.append(node)
        time.sleep(1.0)  # past the menu's own output
        kinds = {"remote": [n.pid for n in remote], "watched": [n.pid for n in watched],
                 "local": [n.pid for n in local]}
        traced = {kind: pids.pop() for kind, pids in kinds.items()}
        tracers = {}
        for kind, pid in traced.items():
            out = os.path.join(ctx.work, f"idle-{kind}.strace")
            tracers[kind] = (subprocess.Popen(["strace", "-c", "-f", "-p", str(pid), "-o", out],
                                              stdout=subprocess.DEVNULL,
                                              stderr=subprocess.DEVNULL), out)
        time.sleep(0.2)
        before = {pid: (cpu_ns(pid), status(pid)) for pids in kinds.values() for pid in pids}
        t0 = time.perf_counter()
        time.sleep(window)
        wall = time.perf_counter() - t0
        after = {pid: (cpu_ns(pid), status(pid), pss_kb(pid)) for pid in before}
        calls = {}
        for kind, (proc, out) in tracers.items():
            proc.send_signal(signal.SIGINT)
            proc.wait(10)
            calls[kind] = syscall_count(out)
            # strace -c writes no table at all for a process that made no call.
            if calls[kind] is None and proc.returncode == 0 and os.path.exists(out) and \
                    os.path.getsize(out) == 0:
                calls[kind] = 0
        for node in local:
            if "or [Q]uit:" not in node.screen():
                raise RuntimeError("a door at the sysop's keyboard left the menu while idle")
        for node in remote + watched:
            if node.take() is not None:
                raise RuntimeError("an idle door sent its caller something while at the menu")
    finally:
        for node in remote + watched:
            node.close()
        tmux.kill()

    sections = []
    for kind, title in (("remote", "remote caller on a socket (fd:N), DORINFO1.DEF, COM1, "
                                   "no terminal, no monitor"),
                        ("watched", "the same with mfmonitor attached (its status row ticks)"),
                        ("local", "the sysop's keyboard (moonflip /L in a tmux pane)")):
        s = Section(f"1. Idle at the menu, {title}, {window:.0f} s window")
        pids = kinds[kind]
        cpu = [100 * (after[i][0] - before[i][0]) / 1e9 / wall for i in pids]
        wake = [60 * (after[i][1]["voluntary_ctxt_switches"] -
                      before[i][1]["voluntary_ctxt_switches"]) / wall for i in pids]
        rss = [after[i][1]["VmRSS"] / 1024 for i in pids]
        hwm = [after[i][1]["VmHWM"] / 1024 for i in pids]
        pss = [after[i][2] / 1024 for i in pids if after[i][2] is not None]
        s.add("CPU, % of one core", cpu, "%", 4, target=TARGET_CPU)
        s.add("wake-ups (voluntary switches) per minute", wake, "", 1,
              target=TARGET_WAKE_UNSEEN if kind == "remote" else TARGET_WAKE)
        if calls[kind] is not None:
            s.add("system calls per minute (strace -c, one more node)",
                  [60 * calls[kind] / wall], "", 0)
        s.add("VmRSS", rss, "MiB", 2, target=TARGET_RSS)
        s.add("VmHWM (peak resident)", hwm, "MiB", 2, target=TARGET_RSS)
        s.add("PSS (shared pages divided among their users)", pss, "MiB", 2)
        sections.append(s)
    sections[1].note("mfmonitor's own cost, and the tmux server's, are not counted")
    sections[-1].note("the tmux server's own cost of drawing the status line is not counted")
    return sections
