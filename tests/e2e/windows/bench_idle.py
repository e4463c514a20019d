"""Prints the CPU that an idle node costs under Wine, beside the Linux door's: a caller on a
socket handed over in DOOR32.SYS logs on, declines the instructions and then sends nothing
while the door waits at its menu. As scripts/bench_idle.sh measures it: the process's user and
system time from /proc/PID/stat over the window, and its voluntary context switches (wake-ups).
Under Wine the wineserver of the build's prefix serves every wait, so its time over the same
window is printed too (with one node running, all of it is that node's).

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

HZ = os.sysconf("SC_CLK_TCK")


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
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    ticks = int(fields[11]) + int(fields[12])  # utime, stime
    with open(f"/proc/{pid}/status") as f:
        switches = next(int(line.split()[1]) for line in f
                        if line.startswith("voluntary_ctxt_switches"))
    return ticks, switches


def measure(pids, seconds):
    before = {name: sample(pid) for name, pid in pids.items()}
    t0 = time.time()
    time.sleep(seconds)
    wall = time.time() - t0
    out = {}
    for name, pid in pids.items():
        ticks, switches = sample(pid)
        cpu = (ticks - before[name][0]) / HZ
        out[name] = (cpu, wall, (switches - before[name][1]) / wall)
    return out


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
            server = wineserver_of(os.path.join(BUILD, "wine"))
            if server:
                pids["the prefix's wineserver"] = server
            report("Windows door under Wine, caller on a DOOR32.SYS socket",
                   measure(pids, seconds))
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
