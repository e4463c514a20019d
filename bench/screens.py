"""Bytes and writes per screen: a remote caller's door runs under strace, which logs every read
and write on the caller's descriptor; the writes after each key's read are that key's answer.
Each screen's bytes are set against the characters it draws: the bytes that are neither part of
an escape sequence nor a control code the terminal acts on (CR, LF, FF, BS, BEL, TAB)."""
import os
import re

from nodes import RemoteNode, make_door_dir, strace_wrapper, write_dorinfo
from table import Section

TARGET_WRITES = ("<= 4", lambda v: v <= 4)
SEQUENCE = re.compile(rb"\x1b\[[0-9;?]*[ -/]*[@-~]")
CONTROLS = set(b"\r\n\x0c\x08\x07\x09\x00")
CALL = re.compile(r"^(?:\d+\s+)?(read|write|sendto|sendmsg)\((\d+),.*=\s*(-?\d+)")

# The keys from the start, each with the name of the screen it brings (None: not reported).
SCRIPT = [(b"n", "board (the first, after the offer)"),
          (b"x", "board"),
          (b"s", "scores screen"),
          (b"x", "board after the scores"),
          (b"i", None),
          (b"y", "instructions, page 1 (screen file)"),
          (b"n", "instructions, the rest (N)"),
          (b"x", None),
          (b"p", None),
          (b"1\r", "first round (bet 1, Enter)"),
          (b"1", "card turn"),
          (b"2", "card turn, the second"),
          (b"3", None),
          (b"n", "computer's turn (a flush per pause)")]
TARGETED = ("board", "scores screen", "card turn")


def characters(data):
    """The characters a screen draws: its bytes less escape sequences and control codes."""
    return sum(1 for b in SEQUENCE.sub(b"", data) if b not in CONTROLS)


def segments(trace_file, fd):
    """The door's writes on fd after each successful read of it: (calls, bytes) per read; the
    first entry is what it wrote before reading anything."""
    out = [[0, 0]]
    with open(trace_file) as f:
        for line in f:
            m = CALL.match(line)
            if not m or int(m.group(2)) != fd or int(m.group(3)) <= 0:
                continue
            if m.group(1) == "read":
                out.append([0, 0])
            else:
                out[-1][0] += 1
                out[-1][1] += int(m.group(3))
    return out


def one_run(ctx, run, graphics, script):
    door_dir = make_door_dir(os.path.join(ctx.work, f"screens-{graphics}-{run}"))
    drop = write_dorinfo(os.path.join(door_dir, "drop"), graphics=graphics)
    trace = os.path.join(door_dir, "door.strace")
    wrapper = strace_wrapper(trace, "-s", "0", "-e", "trace=read,write,sendto,sendmsg")
    node = RemoteNode(ctx.binary, door_dir, drop, wrapper=wrapper)
    received = []
    try:
        node.wait_prompt(timeout=30)
        for key, _ in script:
            since = len(node.received)
            node.answer(key, 0.1, timeout=30)
            received.append(node.received[since:])
    finally:
        node.close()
    found = segments(trace, node.door_fd)[1:]
    if len(found) != len(script):
        raise RuntimeError(f"{len(script)} keys sent, but the trace shows {len(found)} reads")
    result = {}
    for (key, name), (calls, sent), data in zip(script, found, received):
        if name is None:
            continue
        if sent != len(data):
            raise RuntimeError(f"{name}: the trace shows {sent} bytes written, the caller got "
                               f"{len(data)}")
        result.setdefault(name, []).append((calls, sent, characters(data)))
    return result


def measure(ctx):
    p = ctx.params
    runs = [one_run(ctx, r, 2, SCRIPT) for r in range(p.screen_runs)]
    ascii_runs = [one_run(ctx, r, 1, SCRIPT[:2]) for r in range(p.screen_runs)]
    s = Section("3. Bytes and write calls per screen, remote caller "
                "(strace -e trace=write,sendto,sendmsg on the door)")
    for label, rs in (("ANSI", runs), ("ASCII", ascii_runs)):
        names = list(rs[0])
        for name in names:
            got = [x for r in rs for x in r[name]]
            target = TARGET_WRITES if any(name.startswith(t) for t in TARGETED) else None
            chars = got[0][2]
            s.add(f"{label} {name}: write calls", [c for c, _, _ in got], "", 0, target=target)
            s.add(f"{label} {name}: bytes ({chars} chars drawn, "
                  f"{got[0][1] / max(chars, 1):.2f} B/char)", [b for _, b, _ in got], "", 0)
    return [s]
