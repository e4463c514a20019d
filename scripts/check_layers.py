#!/usr/bin/env python3
"""Checks that every source file includes only what its layer may use.

Layers, bottom up: platform (the C++ standard library and the system's headers),
doorlayer/serial (platform), doorlayer (serial, platform), game (doorlayer, serial, platform);
config, convert and monitor (platform). Every layer may also include its own headers and the C++
standard library. A system header is any angle-bracket include that is not one of the C++
standard library's headers listed below, so <stdlib.h>, <unistd.h> and <sys/stat.h> are system
headers, and only platform/ may include them. A quoted include names its layer by its path:
"platform/pc.h", "doorlayer/serial/link.h", "game/game.h"; one without a folder is a header of
the including file's own folder. tests/ and fuzz/ (the fuzz targets, test code over the fakes) are
exempt.

    scripts/check_layers.py [ROOT]        checks the tree at ROOT (default: this repository)
    scripts/check_layers.py --self-test   checks the checker on a small tree of known cases

Prints each violation as FILE:LINE: includes X (layer Y may not), and exits 1 when there is one.
"""
import os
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

# What each layer may include besides the standard library: its own headers and those below.
# A layer is a folder; the longest matching folder names a file's layer.
MAY_USE = {
    "platform": {"platform"},
    "doorlayer/serial": {"doorlayer/serial", "platform"},
    "doorlayer": {"doorlayer", "doorlayer/serial", "platform"},
    "game": {"game", "doorlayer", "doorlayer/serial", "platform"},
    "config": {"config", "platform"},
    "convert": {"convert", "platform"},
    "monitor": {"monitor", "platform"},
}
# The one layer that may include system headers.
SYSTEM_LAYER = "platform"
EXEMPT = {"tests", "fuzz"}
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


def violations_in(root, rel):
    """The violations of one source file, as printed lines."""
    layer = layer_of(rel)
    found = []
    with open(os.path.join(root, rel), encoding="utf-8", errors="replace") as f:
        for number, line in enumerate(f, 1):
            m = INCLUDE.match(line)
            if not m:
                continue
            bracket, name = m.groups()
            if bracket == "<":
                shown = f"<{name}>"
                allowed = name in STANDARD_HEADERS or layer == SYSTEM_LAYER
            else:
                shown = f'"{name}"'
                target = layer_of(name) if "/" in name else layer
                allowed = target is not None and target in MAY_USE[layer]
            if not allowed:
                found.append(f"{rel}:{number}: includes {shown} (layer {layer} may not)")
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
    found, count = [], 0
    for rel in source_files(root):
        count += 1
        if layer_of(rel) is None:
            found.append(f"{rel}:1: lies in no layer (add its folder to the layer table)")
            continue
        found.extend(violations_in(root, rel))
    return found, count


# Cases for --self-test: a folder, one line of a source file in it, and whether that line is
# a violation.
CASES = [
    ("platform", "#include <unistd.h>", False),
    ("platform", "#include <sys/stat.h>", False),
    ("platform", '#include "doorlayer/door.h"', True),
    ("doorlayer/serial", '#include "platform/pc.h"', False),
    ("doorlayer/serial", '#include "doorlayer/door.h"', True),
    ("doorlayer/serial", "#include <termios.h>", True),
    ("doorlayer", '#include "doorlayer/serial/link.h"', False),
    ("doorlayer", '#include "console.h"', False),
    ("doorlayer", '#include "game/game.h"', True),
    ("doorlayer", "#include <stdlib.h>", True),
    ("doorlayer", "  #  include <poll.h>", True),
    ("doorlayer", "#include <cstdlib>", False),
    ("game", '#include "doorlayer/door.h"', False),
    ("game", '#include "config/mfconfig.h"', True),
    ("game", '#include "nowhere/thing.h"', True),
    ("game", "#include <string_view>", False),
    ("config", '#include "platform/files.h"', False),
    ("config", '#include "doorlayer/console.h"', True),
    ("convert", '#include "game/datafiles.h"', True),
    ("monitor", '#include "platform/monitorclient.h"', False),
    ("monitor", '#include "doorlayer/door.h"', True),
    ("monitor", "#include <sys/socket.h>", True),
    ("tests/game", "#include <unistd.h>", False),
]


def self_test():
    """Runs the checker on a tree made of the cases, one file per case; True when it reports
    exactly the violations that the cases expect, and a file outside every layer."""
    with tempfile.TemporaryDirectory() as root:
        expected = []
        for n, (folder, line, bad) in enumerate(CASES):
            rel = f"{folder}/case{n}.cpp"
            os.makedirs(os.path.join(root, folder), exist_ok=True)
            with open(os.path.join(root, rel), "w") as f:
                f.write("// a case\n" + line + "\n")
            if bad:
                name = line.split("include", 1)[1].strip()
                expected.append(f"{rel}:2: includes {name} (layer {folder} may not)")
        os.makedirs(os.path.join(root, "tools"))
        with open(os.path.join(root, "tools", "extra.cpp"), "w") as f:
            f.write("#include <vector>\n")
        expected.append("tools/extra.cpp:1: lies in no layer (add its folder to the layer table)")
        found, _ = check(root)
    ok = sorted(found) == sorted(expected)
    for line in sorted(set(expected) - set(found)):
        print("not reported:", line)
    for line in sorted(set(found) - set(expected)):
        print("wrongly reported:", line)
    print(f"self-test: {len(CASES)} cases, {'all as expected' if ok else 'FAILED'}")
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
