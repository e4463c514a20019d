"""Start-up: one door at a time, from its exec to the instructions offer and to the menu at the
remote caller (who answers the offer at once), with pauses scaled to 0; and the CPU time the
door used to get there. Then the time to the offer by how the caller's terminal is found out:
asked and answering, asked and silent (the door waits out its bound), not asked, and on a
telnet line whose client answers none of the door's options."""
import os

from many import prepared_door_dir
from nodes import RemoteNode, cpu_ns, write_dorinfo
from table import Section


# How the caller's terminal is found out: the row's name, the binding's options, the column
# the terminal reports (None: no answer).
TERMINALS = (
    ("terminal asked, answers as UTF-8", "", 2),
    ("terminal asked, never answers", "", None),
    ("character set forced (,cp437): not asked", ",cp437", None),
    # A telnet line whose client says nothing to the door's options (as one that agreed to them
    # with the BBS before): the cursor report decides, or the bounds pass.
    ("telnet, options unanswered, answers as UTF-8", ",telnet", 2),
    ("telnet, options unanswered, never answers", ",telnet", None),
    ("telnet, options unanswered, character set forced (,cp437)", ",telnet,cp437", None),
)


def measure(ctx):
    p = ctx.params
    door_dir = prepared_door_dir(ctx, "startup")
    # The caller's terminal answers the door's question at once, as a UTF-8 terminal.
    sections = [run(ctx, door_dir, "", 2)]
    s = Section(f"5b. Start-up by how the caller's terminal is found out ({p.startup_runs} run(s))")
    for name, options, answer in TERMINALS:
        offer, _, _ = times(ctx, door_dir, options, answer)
        s.add(f"exec to the instructions offer: {name}", offer, "ms", 2)
    sections.append(s)
    return sections


def run(ctx, door_dir, options, answer):
    p = ctx.params
    offer, menu, cpu = times(ctx, door_dir, options, answer)
    s = Section(f"5. Start-up of one door, DOOR_PAUSE_SCALE=0 ({p.startup_runs} run(s))")
    s.add("exec to the instructions offer at the caller", offer, "ms", 2)
    s.add("exec to the menu at the caller (offer answered at once)", menu, "ms", 2)
    s.add("CPU used to reach the menu", cpu, "ms", 2)
    return s


def times(ctx, door_dir, options, answer):
    p = ctx.params
    offer, menu, cpu = [], [], []
    for k in range(p.startup_runs):
        drop = write_dorinfo(os.path.join(door_dir, "nodes", str(k)))
        node = RemoteNode(ctx.binary, door_dir, drop, options=options, answer=answer)
        try:
            _, to_offer = node.wait_prompt(quiet=0)
            since = len(node.received)
            node.sock.sendall(b"n")
            _, to_menu = node.wait_prompt(since, node.t_exec, quiet=0)
            cpu.append(cpu_ns(node.pid) / 1e6)
        finally:
            node.close()
        offer.append(1000 * to_offer)
        menu.append(1000 * to_menu)
    return offer, menu, cpu
