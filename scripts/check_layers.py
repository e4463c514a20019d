#!/usr/bin/env python3
"""Checks that every source file includes only what its layer may use, that no headers
include each other in a cycle, and that the door layer's modules meet in no circle but the key
wait's.

Layers, bottom up: the platform, in wings (below); doorlayer/serial (the clock interface and the
serial hardware's register, CPU, I/O bus and FOSSIL headers, not the machine); doorlayer (serial,
the platform's face, dos/, the text screen, the code page's conversions, UTF-8 and the escape
sequences' tokenizer); game (doorlayer and the same); config and convert (the same); monitor (the same,
the monitor's and the terminal's wings and the code page's glyphs); trial (the same as config,
with the caller's trial listener and the hand-over of a line). The platform's wings: the face
(platform/: the machine pc.h and its interface headers), hw/ and screen/ (pure models), posix/
and win32/ (the operating system's seam), line/, terminal/, dos/ and monitor/ (services), host/
(the host machine, which wires them). The face's interface headers (scancodes.h, program.h, ascii.h and
result.h in platform/; clock.h, line.h, callerterminal.h, devices.h, handles.h and hangup.h in
platform/face/, beside the operating system's primitives there) include only the standard
library and each other; the wings below the machine may use them, as they implement or call
them, but not pc.h. The layers above the platform see the interfaces of platform/face/, not the
primitives.

A layer may include its own headers, the C++ standard library and what the table names: a folder
(another layer) or one header. A system header is any angle-bracket include that is not one of
the C++ standard library's headers listed below, so <stdlib.h>, <unistd.h> and <sys/stat.h> are
system headers: the seam and the host may include them anywhere, the services in their .cpp
files only, every other layer not at all. A quoted include names its layer by its path:
"platform/pc.h", "platform/hw/cpu.h", "doorlayer/serial/link.h"; one without a folder is a
header of the including file's own folder. tests/ and fuzz/ (the fuzz targets, test code over
the fakes) are exempt.

    scripts/check_layers.py [ROOT]        checks the tree at ROOT (default: this repository)
    scripts/check_layers.py --self-test   checks the checker on a small tree of known cases

A module is a header with the source of the same name beside it ("doorlayer/door" is door.h
and door.cpp); a module uses another when one of its files includes the other's header. In the
layers that MODULE_CIRCLES names, every circle of modules using each other must pass through one of
the modules named there: a circle that misses them all is a violation, even inside a larger circle
that passes through them.

Prints each violation as FILE:LINE: includes X (layer Y may not), each cycle as FILE: includes
itself through A -> B -> ..., each circle of modules as MODULE: uses itself through A (FILE) ->
B (FILE) -> ..., and exits 1 when there is one.
"""
import os
import posixpath
import re
import sys
import tempfile

# Every header of the C++20 standard library, the C compatibility <cxxx> headers included
# (C++20 removed <ccomplex>, <ciso646>, <cstdalign>, <cstdbool> and <ctgmath>).
STANDARD_HEADERS = frozenset("""
    algorithm any array atomic barrier bit bitset charconv chrono codecvt compare complex
    concepts condition_variable coroutine deque exception execution filesystem format
    forward_list fstream functional future initializer_list iomanip ios iosfwd iostream
    istream iterator latch limits list locale map memory memory_resource mutex new numbers
    numeric optional ostream queue random ranges ratio regex scoped_allocator semaphore set
    shared_mutex source_location span sstream stack stdexcept stop_token streambuf string
    string_view strstream syncstream system_error thread tuple type_traits typeindex typeinfo
    unordered_map unordered_set utility valarray variant vector version
    cassert cctype cerrno cfenv cfloat cinttypes climits clocale cmath csetjmp csignal
    cstdarg cstddef cstdint cstdio cstdlib cstring ctime cuchar cwchar cwctype
""".split())

# The face's headers that include only the standard library and each other: the wings below the
# machine may use them. The folder platform/face holds the primitives that the seams implement.
FACE_DIR = "platform/face"
FACE_INTERFACES = {
    "platform/scancodes.h", "platform/ascii.h", "platform/program.h", "platform/result.h",
    FACE_DIR,
}
# The face's interfaces that the layers above the platform see: the operating system's
# primitives beside them in platform/face are the platform's alone.
FACE_FOR_ABOVE = {
    f"{FACE_DIR}/{name}.h" for name in ("clock", "line", "devices", "handles", "hangup",
                                         "callerterminal")
}
# The operating system's seams: one is built (PLATFORM_SEAM in CMakeLists.txt).
SEAMS = {"platform/posix", "platform/win32"}
SERVICES = {"platform/line", "platform/terminal", "platform/dos", "platform/monitor"}
# What the door layer and the utilities may use of the platform.
PLATFORM_FOR_ABOVE = {"platform", "platform/dos", *FACE_FOR_ABOVE,
                      "platform/screen/textscreen.h", "platform/screen/cp437.h",
                      "platform/screen/utf8.h", "platform/screen/escapes.h"}
# What the serial drivers may use: the hardware they program and the clock they time it on, not
# the machine.
SERIAL_SEAM = {
    "platform/face/clock.h", "platform/hw/uart_regs.h", "platform/hw/fossil_abi.h",
    "platform/hw/cpu.h", "platform/hw/iobus.h",
}

# What each layer may include besides the standard library: its own headers and those named, a
# folder or a header each. A layer is a folder; the longest matching folder names a file's layer.
MAY_USE = {
    "platform": {"platform", "platform/hw", "platform/screen", FACE_DIR},
    FACE_DIR: set(),
    "platform/hw": {"platform/hw"} | FACE_INTERFACES,
    "platform/screen": {"platform/screen"},
    **{seam: {seam} | FACE_INTERFACES for seam in SEAMS},
    "platform/line": {"platform/line", "platform/screen"} | FACE_INTERFACES | SEAMS,
    "platform/terminal": {"platform/terminal", "platform", FACE_DIR, "platform/screen"} | SEAMS,
    "platform/dos": {"platform/dos", "platform", FACE_DIR} | SEAMS,
    "platform/monitor": ({"platform/monitor", "platform/screen", "platform/terminal"}
                         | FACE_INTERFACES | SEAMS),
    "platform/host": ({"platform/host", "platform", FACE_DIR, "platform/hw", "platform/screen"}
                      | SEAMS | SERVICES),
    "doorlayer/serial": {"doorlayer/serial"} | SERIAL_SEAM,
    "doorlayer": {"doorlayer", "doorlayer/serial"} | PLATFORM_FOR_ABOVE,
    "game": {"game", "doorlayer", "doorlayer/serial"} | PLATFORM_FOR_ABOVE,
    "config": {"config"} | PLATFORM_FOR_ABOVE,
    "convert": {"convert"} | PLATFORM_FOR_ABOVE,
    "monitor": ({"monitor", "platform/monitor", "platform/terminal", "platform/screen/cp437.h",
                 "platform/screen/utf8.h"}
                | PLATFORM_FOR_ABOVE),
    # The sysop's trial on Windows: it waits for a caller and hands the line to the door.
    "trial": {"trial", "platform/line/netline.h", "platform/line/handover.h"} | PLATFORM_FOR_ABOVE,
}
# The circles of modules allowed in a layer: each must pass through one of the modules named. The
# door layer's one circle is the key wait's: a page pause or a prompt waits for a key there, a
# sysop's key runs a hot key nested inside that wait, and the hot key writes through the console,
# whose page pause may wait there again.
MODULE_CIRCLES = {"doorlayer": {"doorlayer/keywait"}}
# Where system headers may be included: everywhere in a layer ("any"), or in .cpp files only.
SYSTEM_HEADERS = {**{seam: "any" for seam in SEAMS}, "platform/host": "any",
                  **{service: "cpp" for service in SERVICES}}
EXEMPT = {"tests", "fuzz"}
HEADER_SUFFIXES = (".h", ".hh", ".hpp", ".ipp")
SOURCE_SUFFIXES = (".h", ".hh", ".hpp", ".c", ".cc", ".cpp", ".cxx", ".ipp")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def layer_of(path):
    """The layer of a path relative to the root ("doorlayer/serial/link.h"), or None."""
    best = None
    for layer in MAY_USE:
        inside = path == layer or path.startswith(layer + "/")
        if inside and (best is None or len(layer) > len(best)):
            best = layer
    return best


def target_of(rel, name):
    """The path relative to the root that a quoted include of name in rel names."""
    return name if "/" in name else posixpath.join(posixpath.dirname(rel), name)


def may_use(layer, target):
    """Whether layer may include the header at target: a folder of the table holds it, or the
    table names it."""
    uses = MAY_USE[layer]
    return target in uses or layer_of(target) in uses


def is_interface(path):
    """Whether the header at path is one of the face's interface headers."""
    return path in FACE_INTERFACES or layer_of(path) == FACE_DIR


def violations_in(root, rel):
    """The violations of one source file, as printed lines."""
    layer = layer_of(rel)
    interface = is_interface(rel)
    system = SYSTEM_HEADERS.get(layer)
    system_ok = system == "any" or (system == "cpp" and not rel.endswith(HEADER_SUFFIXES))
    found = []
    with open(os.path.join(root, rel), encoding="utf-8", errors="replace") as f:
        for number, line in enumerate(f, 1):
            m = INCLUDE.match(line)
            if not m:
                continue
            bracket, name = m.groups()
            if bracket == "<":
                shown = f"<{name}>"
                allowed = name in STANDARD_HEADERS or (system_ok and not interface)
            else:
                shown = f'"{name}"'
                target = target_of(rel, name)
                allowed = is_interface(target) if interface else may_use(layer, target)
            if allowed:
                continue
            if interface:
                found.append(f"{rel}:{number}: includes {shown} (an interface header of the "
                             "face may include only the standard library and the others)")
            else:
                found.append(f"{rel}:{number}: includes {shown} (layer {layer} may not)")
    return found


def includes_of(root, rel):
    """The paths that rel includes with quotes, relative to the root."""
    with open(os.path.join(root, rel), encoding="utf-8", errors="replace") as f:
        return [target_of(rel, m.group(2)) for m in map(INCLUDE.match, f)
                if m and m.group(1) == '"']


def cycles(root, files):
    """Each cycle of quoted includes among files, once, as printed lines."""
    known = set(files)
    graph = {rel: [t for t in includes_of(root, rel) if t in known] for rel in files}
    found, state = set(), {}
    def visit(rel, path):
        state[rel] = "open"
        path.append(rel)
        for target in graph[rel]:
            if state.get(target) == "open":
                loop = path[path.index(target):]
                start = loop.index(min(loop))
                loop = loop[start:] + loop[:start]
                found.add(f"{loop[0]}: includes itself through " + " -> ".join(loop + loop[:1]))
            elif target not in state:
                visit(target, path)
        path.pop()
        state[rel] = "done"
    for rel in sorted(files):
        if rel not in state:
            visit(rel, [])
    return sorted(found)


def module_of(rel):
    """The module that a file belongs to: its path without the suffix."""
    return posixpath.splitext(rel)[0]


def strong_parts(graph, nodes):
    """The strongly connected parts of graph among nodes that hold a circle (two or more
    nodes), each as a sorted list, in a fixed order."""
    index, low, stack, on_stack, parts = {}, {}, [], set(), []
    def visit(node):
        index[node] = low[node] = len(index)
        stack.append(node)
        on_stack.add(node)
        for target in sorted(graph[node]):
            if target not in nodes:
                continue
            if target not in index:
                visit(target)
                low[node] = min(low[node], low[target])
            elif target in on_stack:
                low[node] = min(low[node], index[target])
        if low[node] == index[node]:
            part = []
            while True:
                top = stack.pop()
                on_stack.discard(top)
                part.append(top)
                if top == node:
                    break
            if len(part) > 1:
                parts.append(sorted(part))
    for node in sorted(nodes):
        if node not in index:
            visit(node)
    return sorted(parts)


def shortest_circle(graph, start, nodes):
    """The shortest circle from start back to start among nodes, as a list of nodes."""
    came_from, frontier = {start: None}, [start]
    while frontier:
        following = []
        for node in frontier:
            for target in sorted(graph[node]):
                if target == start:
                    path = [node]
                    while came_from[path[-1]] is not None:
                        path.append(came_from[path[-1]])
                    return path[::-1]
                if target in nodes and target not in came_from:
                    came_from[target] = node
                    following.append(target)
        frontier = following
    return [start]


def module_circles(root, files):
    """Each circle of modules in the layers of MODULE_CIRCLES that passes through none of the
    modules allowed there, one per strongly connected part, as printed lines."""
    found = []
    for layer, allowed in sorted(MODULE_CIRCLES.items()):
        mine = [rel for rel in files if layer_of(rel) == layer]
        graph, why = {}, {}
        for rel in mine:
            graph.setdefault(module_of(rel), set())
        for rel in mine:
            for target in includes_of(root, rel):
                module, used = module_of(rel), module_of(target)
                if used in graph and used != module and target in mine:
                    graph[module].add(used)
                    why.setdefault((module, used), rel)
        modules = set(graph)
        for part in strong_parts(graph, modules):
            rest = set(part) - allowed
            parts = [part] if rest == set(part) else strong_parts(graph, rest)
            for bad in parts:
                circle = shortest_circle(graph, bad[0], set(bad))
                arrows = [f"{module} ({why[(module, used)]})"
                          for module, used in zip(circle, circle[1:] + circle[:1])]
                line = (f"{bad[0]}: uses itself through " + " -> ".join(arrows)
                        + f" -> {bad[0]}, a circle that misses " + " and ".join(sorted(allowed)))
                if len(bad) > len(circle):
                    line += f" (such circles join {len(bad)} modules: {', '.join(bad)})"
                found.append(line)
    return found


def source_files(root):
    """Every C or C++ source below root outside tests/, hidden folders and build trees, as
    paths relative to root."""
    for top, dirs, files in os.walk(root):
        rel_top = os.path.relpath(top, root)
        keep = []
        for d in sorted(dirs):
            rel = os.path.normpath(os.path.join(rel_top, d))
            full = os.path.join(top, d)
            build_tree = os.path.exists(os.path.join(full, "CMakeCache.txt"))
            if d.startswith(".") or rel in EXEMPT or build_tree:
                continue
            keep.append(d)
        dirs[:] = keep
        for name in sorted(files):
            if name.endswith(SOURCE_SUFFIXES):
                yield os.path.normpath(os.path.join(rel_top, name)).replace(os.sep, "/")


def check(root):
    """Every violation of the tree at root, and the number of files looked at."""
    found, placed = [], []
    files = list(source_files(root))
    for rel in files:
        if layer_of(rel) is None:
            found.append(f"{rel}:1: lies in no layer (add its folder to the layer table)")
            continue
        placed.append(rel)
        found.extend(violations_in(root, rel))
    found.extend(cycles(root, placed))
    found.extend(module_circles(root, placed))
    return found, len(files)


# Cases for --self-test: a folder (the case is a .cpp file in it) or a file, one line of it, and
# whether that line is a violation.
CASES = [
    # the face: the machine and its interfaces, over the pure models
    ("platform", '#include "platform/hw/serialhw.h"', False),
    ("platform", '#include "platform/screen/textscreen.h"', False),
    ("platform", '#include "platform/dos/files.h"', True),
    ("platform", '#include "platform/posix/heldfd.h"', True),
    ("platform", '#include "doorlayer/door.h"', True),
    ("platform", "#include <unistd.h>", True),
    ("platform/face/clock.h", "#include <cstdint>", False),
    ("platform/face/hangup.h", '#include "platform/pc.h"', True),
    ("platform/scancodes.h", '#include "platform/ascii.h"', False),
    ("platform/ascii.h", '#include "platform/screen/cp437.h"', True),
    ("platform/face/devices.h", "#include <termios.h>", True),
    ("platform/face/a.h", "#include <optional>", False),
    ("platform/face/b.h", '#include "platform/face/clock.h"', False),
    ("platform/face/d.h", '#include "platform/pc.h"', True),
    ("platform/face/c.h", "#include <sys/stat.h>", True),
    # the pure models
    ("platform/hw", '#include "platform/face/clock.h"', False),
    ("platform/hw", '#include "uart_regs.h"', False),
    ("platform/hw", '#include "platform/pc.h"', True),
    ("platform/hw", '#include "platform/screen/textscreen.h"', True),
    ("platform/hw", "#include <termios.h>", True),
    ("platform/screen", '#include "cp437.h"', False),
    ("platform/screen", '#include "platform/face/line.h"', True),
    ("platform/screen", "#include <sys/ioctl.h>", True),
    # the operating system's seams
    ("platform/posix", "#include <sys/stat.h>", False),
    ("platform/posix/held.h", "#include <termios.h>", False),
    ("platform/posix", '#include "platform/face/clock.h"', False),
    ("platform/posix", '#include "platform/pc.h"', True),
    ("platform/posix", '#include "platform/line/fdline.h"', True),
    ("platform/win32", "#include <windows.h>", False),
    ("platform/win32", '#include "platform/posix/heldfd.h"', True),
    # the services
    ("platform/line", '#include "platform/face/line.h"', False),
    ("platform/line", '#include "platform/posix/heldfd.h"', False),
    ("platform/line", '#include "platform/screen/cp437.h"', False),
    ("platform/line", "#include <netdb.h>", False),
    ("platform/line", '#include "platform/pc.h"', True),
    ("platform/line", '#include "platform/terminal/terminal.h"', True),
    ("platform/line/fd.h", "#include <unistd.h>", True),
    ("platform/terminal", '#include "platform/face/devices.h"', False),
    ("platform/terminal", '#include "platform/screen/renderer.h"', False),
    ("platform/terminal", '#include "platform/line/fdline.h"', True),
    ("platform/terminal/keys.h", "#include <termios.h>", True),
    ("platform/dos", '#include "platform/pc.h"', False),
    ("platform/dos", '#include "platform/posix/heldfd.h"', False),
    ("platform/dos", '#include "platform/face/sysfiles.h"', False),
    ("platform/posix", '#include "platform/face/sysfiles.h"', False),
    ("platform/dos", '#include "platform/terminal/terminal.h"', True),
    ("platform/dos", '#include "platform/screen/cp437.h"', True),
    ("platform/monitor", '#include "platform/terminal/terminal.h"', False),
    ("platform/monitor", '#include "platform/face/devices.h"', False),
    ("platform/monitor", '#include "platform/pc.h"', True),
    ("platform/monitor", '#include "platform/line/telnet.h"', True),
    ("platform/monitor/port.h", "#include <poll.h>", True),
    # the host machine
    ("platform/host", '#include "platform/line/netline.h"', False),
    ("platform/host", '#include "platform/win32/handles.h"', False),
    ("platform/host", "#include <poll.h>", False),
    ("platform/host", '#include "doorlayer/door.h"', True),
    # above the platform
    ("doorlayer/serial", '#include "platform/pc.h"', True),
    ("doorlayer/serial", '#include "platform/face/clock.h"', False),
    ("doorlayer", '#include "platform/face/line.h"', False),
    ("doorlayer", '#include "platform/face/sysfiles.h"', True),
    ("doorlayer/serial", '#include "platform/hw/uart_regs.h"', False),
    ("doorlayer/serial", '#include "platform/hw/iobus.h"', False),
    ("doorlayer/serial", '#include "platform/hw/fossil.h"', True),
    ("doorlayer", '#include "platform/hw/cpu.h"', True),
    ("doorlayer/serial", '#include "platform/hw/uart8250.h"', True),
    ("doorlayer/serial", '#include "doorlayer/door.h"', True),
    ("doorlayer/serial", "#include <termios.h>", True),
    ("doorlayer", '#include "doorlayer/serial/link.h"', False),
    ("doorlayer", '#include "console.h"', False),
    ("doorlayer", '#include "platform/dos/files.h"', False),
    ("doorlayer", '#include "platform/screen/textscreen.h"', False),
    ("doorlayer", '#include "platform/screen/renderer.h"', True),
    ("doorlayer", '#include "platform/posix/heldfd.h"', True),
    ("doorlayer", '#include "platform/host/host.h"', True),
    ("doorlayer", '#include "game/game.h"', True),
    ("doorlayer", "#include <stdlib.h>", True),
    ("doorlayer", "  #  include <poll.h>", True),
    ("doorlayer", "#include <cstdlib>", False),
    ("game", '#include "doorlayer/door.h"', False),
    ("game", '#include "config/mfconfig.h"', True),
    ("game", '#include "nowhere/thing.h"', True),
    ("game", "#include <string_view>", False),
    ("config", '#include "platform/dos/files.h"', False),
    ("config", '#include "doorlayer/console.h"', True),
    ("config", '#include "platform/monitor/monitorclient.h"', True),
    ("convert", '#include "game/datafiles.h"', True),
    ("monitor", '#include "platform/monitor/monitorclient.h"', False),
    ("monitor", '#include "platform/terminal/terminal.h"', False),
    ("monitor", '#include "platform/screen/cp437.h"', False),
    ("monitor", '#include "platform/line/telnet.h"', True),
    ("monitor", '#include "doorlayer/door.h"', True),
    ("monitor", "#include <sys/socket.h>", True),
    ("tests/game", "#include <unistd.h>", False),
]
# Two headers that include each other, and a third outside the loop that includes one of them.
CYCLE = {
    "platform/screen/a.h": '#include "b.h"',
    "platform/screen/b.h": '#include "platform/screen/a.h"',
    "platform/screen/c.h": '#include "a.h"',
}


# Modules of the door layer: the key wait's circle through the console, which is allowed; a
# module that door.h uses and that uses door.h back; and a circle between the console and a pager
# that lies inside the key wait's circle but misses the key wait.
MODULES = {
    "doorlayer/keywait.h": "",
    "doorlayer/keywait.cpp": '#include "doorlayer/keywait.h"\n#include "doorlayer/console.h"',
    "doorlayer/console.h": "",
    "doorlayer/console.cpp": '#include "doorlayer/keywait.h"\n#include "doorlayer/pager.h"',
    "doorlayer/pager.h": "",
    "doorlayer/pager.cpp": '#include "doorlayer/console.h"\n#include "doorlayer/door.h"',
    "doorlayer/door.h": '#include "doorlayer/clock.h"\n#include "doorlayer/records.h"',
    "doorlayer/door.cpp": '#include "doorlayer/door.h"',
    "doorlayer/records.h": "",
    "doorlayer/clock.h": "",
    "doorlayer/clock.cpp": '#include "doorlayer/clock.h"\n#include "doorlayer/door.h"',
}


def self_test():
    """Runs the checker on a tree made of the cases, one file per case; True when it reports
    exactly the violations that the cases expect, a file outside every layer and the cycle."""
    with tempfile.TemporaryDirectory() as root:
        expected = []
        def write(rel, text):
            os.makedirs(os.path.join(root, os.path.dirname(rel)), exist_ok=True)
            with open(os.path.join(root, rel), "w") as f:
                f.write(text)
        for n, (place, line, bad) in enumerate(CASES):
            rel = place if place.endswith(SOURCE_SUFFIXES) else f"{place}/case{n}.cpp"
            write(rel, "// a case\n" + line + "\n")
            if not bad:
                continue
            name = line.split("include", 1)[1].strip()
            if is_interface(rel):
                why = ("an interface header of the face may include only the standard library "
                       "and the others")
            else:
                why = f"layer {os.path.dirname(rel)} may not"
            expected.append(f"{rel}:2: includes {name} ({why})")
        for rel, line in CYCLE.items():
            write(rel, line + "\n")
        expected.append("platform/screen/a.h: includes itself through platform/screen/a.h -> "
                        "platform/screen/b.h -> platform/screen/a.h")
        for rel, text in MODULES.items():
            write(rel, text + "\n")
        expected.append("doorlayer/clock: uses itself through doorlayer/clock "
                        "(doorlayer/clock.cpp) -> doorlayer/door (doorlayer/door.h) -> "
                        "doorlayer/clock, a circle that misses doorlayer/keywait")
        expected.append("doorlayer/console: uses itself through doorlayer/console "
                        "(doorlayer/console.cpp) -> doorlayer/pager (doorlayer/pager.cpp) -> "
                        "doorlayer/console, a circle that misses doorlayer/keywait")
        write("tools/extra.cpp", "#include <vector>\n")
        expected.append("tools/extra.cpp:1: lies in no layer (add its folder to the layer table)")
        found, _ = check(root)
    ok = sorted(found) == sorted(expected)
    for line in sorted(set(expected) - set(found)):
        print("not reported:", line)
    for line in sorted(set(found) - set(expected)):
        print("wrongly reported:", line)
    print(f"self-test: {len(CASES)} cases, a cycle and {len(MODULES)} modules' files, "
          f"{'all as expected' if ok else 'FAILED'}")
    return ok


def main(argv):
    if argv[1:] == ["--self-test"]:
        return 0 if self_test() else 1
    here = os.path.dirname(os.path.abspath(__file__))
    root = argv[1] if len(argv) > 1 else os.path.join(here, "..")
    found, count = check(os.path.abspath(root))
    for line in found:
        print(line)
    print(f"layers: {count} files, {len(found)} violations")
    return 1 if found or count == 0 else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
