"""Start-up: one door at a time, from its exec to the instructions offer and to the menu at the
remote caller (who answers the offer at once), with pauses scaled to 0; and the CPU time the
door used to get there."""
import os

from many import prepared_door_dir
from nodes import RemoteNode, cpu_ns, write_dorinfo
from table import Section


def measure(ctx):
    p = ctx.params
    door_dir = prepared_door_dir(ctx, "startup")
    offer, menu, cpu = [], [], []
    for k in range(p.startup_runs):
        drop = write_dorinfo(os.path.join(door_dir, "nodes", str(k)))
        node = RemoteNode(ctx.binary, door_dir, drop)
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
    s = Section(f"5. Start-up of one door, DOOR_PAUSE_SCALE=0 ({p.startup_runs} run(s))")
    s.add("exec to the instructions offer at the caller", offer, "ms", 2)
    s.add("exec to the menu at the caller (offer answered at once)", menu, "ms", 2)
    s.add("CPU used to reach the menu", cpu, "ms", 2)
    return [s]
