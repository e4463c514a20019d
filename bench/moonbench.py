"""The door's benchmarks: what a node costs idle, how fast a caller's key comes back as a
screen, bytes and writes per screen, many nodes on one machine, start-up, and a door server's
hundred callers at once. Prints one table; --quick runs each figure once with short windows.
Timings are reported, never judged: the exit code is non-zero only when a figure could not be
measured (a door that did not answer)."""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import answer  # noqa: E402
import doorserver  # noqa: E402
import idle  # noqa: E402
import many  # noqa: E402
import shared  # noqa: E402
import screens  # noqa: E402
import startup  # noqa: E402
from table import Section, render  # noqa: E402


class Params:
    def __init__(self, quick, long):
        self.idle_nodes = 1 if quick else 5
        self.idle_window = 5.0 if quick else 600.0 if long else 60.0
        self.answer_runs = 1 if quick else 3
        self.answer_keys = 60 if quick else 240
        self.screen_runs = 1 if quick else 3
        self.many = (10, 100, 1000, 10000) if long else (10, 100, 1000)
        self.many_windows = 1 if quick else 5
        self.many_window = 3.0 if quick else 10.0
        self.lock_nodes = 20
        self.lock_crowds = (20,) if quick else (20, 100)
        self.lock_windows = 1 if quick else 3
        self.lock_window = 4.0 if quick else 15.0
        self.startup_runs = 1 if quick else 20


class Context:
    def __init__(self, binary, work, cores, params):
        self.binary = binary
        self.work = work
        self.cores = cores
        self.params = params
        self.t0 = time.perf_counter()

    def progress(self, text):
        print(f"bench: {time.perf_counter() - self.t0:6.1f} s  {text}", file=sys.stderr,
              flush=True)

    def warn(self, text):
        print(f"bench: warning: {text}", file=sys.stderr, flush=True)


def pin(cores):
    """Keeps the bench and every door it starts on the first cores of those it may use, so
    that the figures are those of a machine of that size. Returns the cores in use."""
    allowed = sorted(os.sched_getaffinity(0))
    if cores > 0 and len(allowed) > cores:
        os.sched_setaffinity(0, allowed[:cores])
    return len(os.sched_getaffinity(0))


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--binary", required=True, help="the moonflip program to measure")
    parser.add_argument("--quick", action="store_true", help="each figure once, short windows")
    parser.add_argument("--long", action="store_true",
                        help="the idle windows of 10 minutes and 10,000 idle nodes besides")
    parser.add_argument("--cores", type=int, default=2,
                        help="run on this many cores (0: on all the bench may use)")
    parser.add_argument("--only", default="", help="comma-separated figures: idle, answer, "
                        "screens, many, shared, startup, doorserver")
    args = parser.parse_args()
    cores = pin(args.cores)
    load = os.getloadavg()[0]  # other work on the machine shows in every figure
    work = tempfile.mkdtemp(prefix="mfbench-")
    work_parent = os.path.dirname(work)
    ctx = Context(os.path.abspath(args.binary), work, cores, Params(args.quick, args.long))
    figures = [("idle", idle.measure), ("answer", answer.measure), ("screens", screens.measure),
               ("many", many.measure), ("shared", shared.measure), ("startup", startup.measure),
               ("doorserver", doorserver.measure)]
    chosen = [f for f in args.only.split(",") if f]
    sections, failed = [], []
    try:
        for name, measure in figures:
            if chosen and name not in chosen:
                continue
            ctx.progress(name)
            try:
                sections.extend(measure(ctx))
            except Exception as e:
                traceback.print_exc()
                failed.append(name)
                s = Section(f"{name}: NOT MEASURED: {e}")
                sections.append(s)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    mode = "quick" if args.quick else "long" if args.long else "full"
    fs = subprocess.run(["stat", "-f", "-c", "%T", work_parent], capture_output=True,
                        text=True).stdout.strip()
    print(f"Moonflip benchmarks ({mode} mode, {cores} cores, {os.path.basename(args.binary)}, "
          f"{time.perf_counter() - ctx.t0:.0f} s; door directories in {work_parent}, {fs}; "
          f"load average {load:.1f} at the start)")
    print(render(sections))
    if failed:
        print(f"not measured: {', '.join(failed)}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
