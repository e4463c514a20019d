"""Prints the CPU that an idle node costs under Wine, beside the Linux door's: a caller on a
socket handed over in DOOR32.SYS logs on, declines the instructions and then sends nothing
while the door waits at its menu. As the bench measures the Linux door: the process's time on
a CPU (/proc/PID/schedstat, in nanoseconds) over the window, and its voluntary context switches
(wake-ups), both summed over the process's threads, as a Wine process has several. Under Wine
the wineserver of the build's prefix serves every wait, and the prefix's own processes
(the console's conhost, the launcher, services and devices) wake it too: each is printed over
the same window, so that the node's share can be told from Wine's own. With --program
handle_echo the same figures show Wine's floor.

    python3 tests/e2e/windows/bench_idle.py [SECONDS]            # default 30
    python3 tests/e2e/windows/bench_idle.py 10 --program handle_echo   # the launcher's stand-in

A benchmark: it prints figures and judges none. --program handle_echo measures the launcher's
stand-in blocked in select, the floor of a Wine process that waits on a socket.
"""
import argparse
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from wine import BUILD, WineNode, door32_door, exe, test_program  # noqa: E402

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from caller import INSTRUCTIONS, MENU_IN_STREAM  # noqa: E402
from harness import BIN as LINUX_BIN  # noqa: E402
from harness import DoorDir, tmux  # noqa: E402

def in_session(sid):
    """The processes of a session. Wine starts a program's process detached from its parent
    (its parent is init), but in its parent's session: the pane's."""
    found = []
    for pid in (int(p) for p in os.listdir("/proc") if p.isdigit()):
        try:
            if os.getsid(pid) == sid:
                found.append(pid)
        except OSError:
            pass
    return found


def cmdline(pid):
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as f:
            return f.read().replace(b"\0", b" ").decode("latin-1")
    except OSError:
        return ""


def wineserver_of(prefix):
    for pid in (int(p) for p in os.listdir("/proc") if p.isdigit()):
        try:
            with open(f"/proc/{pid}/comm") as f:
                if not f.read().startswith("wineserver"):
                    continue
            with open(f"/proc/{pid}/environ", "rb") as f:
                if f"WINEPREFIX={prefix}".encode() in f.read().split(b"\0"):
                    return pid
        except OSError:
            pass
    return None


def sample(pid):
    """Each thread of the process: its time on a CPU in nanoseconds and its voluntary context
    switches."""
    threads = {}
    for tid in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{tid}/schedstat") as f:
                ns = int(f.read().split()[0])
            with open(f"/proc/{pid}/task/{tid}/status") as f:
                switches = next(int(line.split()[1]) for line in f
                                if line.startswith("voluntary_ctxt_switches"))
            threads[tid] = (ns, switches)
        except OSError:
            pass
    return threads


def measure(pids, seconds):
    """CPU seconds, wall seconds and wake-ups per second of each process over the window,
    summed over its threads: a thread's whole figures if it began in the window, none if it
    ended there (a Wine service starts and ends threads now and then)."""
    before = {name: sample(pid) for name, pid in pids.items()}
    t0 = time.time()
    time.sleep(seconds)
    wall = time.time() - t0
    out = {}
    for name, pid in pids.items():
        after = sample(pid)
        ns = sum(a[0] - before[name].get(t, (0, 0))[0] for t, a in after.items())
        switches = sum(a[1] - before[name].get(t, (0, 0))[1] for t, a in after.items())
        out[name] = (ns / 1e9, wall, switches / wall)
    return out


def prefix_processes(prefix, leave):
    """The Wine processes of the prefix but those in leave, by their program's name."""
    found = {}
    for pid in (int(p) for p in os.listdir("/proc") if p.isdigit()):
        if pid in leave:
            continue
        try:
            with open(f"/proc/{pid}/environ", "rb") as f:
                if f"WINEPREFIX={prefix}".encode() not in f.read().split(b"\0"):
                    continue
        except OSError:
            continue
        words = cmdline(pid).split()
        exe_name = next((w.replace("\\", "/").rsplit("/", 1)[-1] for w in words
                         if w.lower().endswith(".exe")), None)
        if exe_name:
            found[f"{exe_name} ({pid})"] = pid
    return found


def report(label, figures):
    for name, (cpu, wall, wakeups) in figures.items():
        print(f"idle at menu, {label}, {name}: {cpu:.3f} s CPU in {wall:.1f} s wall = "
              f"{100 * cpu / wall:.2f}% of one core, {wakeups:.1f} wake-ups/s")


def at_menu(c):
    c.wait_for(INSTRUCTIONS, timeout=60)
    c.send("n")
    c.wait_for(MENU_IN_STREAM, since=len(c.received))


def windows_node(seconds, program):
    with DoorDir() as d:
        door32_door(d)
        name = os.path.basename(program)
        c = WineNode(d, program=program)
        try:
            if name == "moonflip.exe":
                at_menu(c)
            else:
                c.wait_for("READY", timeout=60)
            time.sleep(2)
            pane = int(tmux("display", "-p", "-t", c.pane.name, "#{pane_pid}").stdout)
            door = next((p for p in in_session(os.getsid(pane)) if name in cmdline(p)
                         and "launcher.exe" not in cmdline(p)), None)
            if door is None:
                raise SystemExit(f"no process of {name} in the pane")
            pids = {f"{name}'s Wine process": door}
            # As the build wrote it into its wine-run script: the absolute path, no "..".
            prefix = os.path.realpath(os.path.join(BUILD, "wine"))
            server = wineserver_of(prefix)
            if server:
                pids["the prefix's wineserver"] = server
            others = prefix_processes(prefix, set(pids.values()))
            figures = measure({**pids, **others}, seconds)
            report("Windows door under Wine, caller on a DOOR32.SYS socket",
                   {k: figures[k] for k in pids})
            report("the prefix's other processes", {k: figures[k] for k in others})
        finally:
            c.close()


def linux_node(seconds):
    import test_door32  # the Linux door with its caller on a socket named in DOOR32.SYS
    with DoorDir() as d:
        door32_door(d)
        c = test_door32.SocketDoor(d)
        try:
            at_menu(c)
            time.sleep(2)
            report("Linux door, caller on a DOOR32.SYS socket",
                   measure({"moonflip": c.proc.pid}, seconds))
        finally:
            c.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("seconds", nargs="?", type=float, default=30)
    parser.add_argument("--program", default="moonflip",
                        help="moonflip (the door) or handle_echo (the launcher's stand-in)")
    a = parser.parse_args()
    program = exe("moonflip") if a.program == "moonflip" else test_program(a.program)
    if not os.path.isfile(program):
        raise SystemExit(f"not built: {program}")
    if a.program == "moonflip" and os.path.isfile(os.path.join(LINUX_BIN, "moonflip")):
        linux_node(a.seconds)
    windows_node(a.seconds, program)


if __name__ == "__main__":
    main()
