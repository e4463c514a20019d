"""Screens as cells: the caller's terminal fed the bytes the caller received, and the sysop's
local screen read from its tmux pane, both as 80 by 25 grids of (character, foreground,
background) in the PC's sixteen colours, so that the two can be compared cell for cell.

    term = CallerTerminal(utf8=False)
    term.feed(received_bytes)          # what came over the line, in any number of pieces
    local = pane_cells(pane)           # what the sysop's screen shows now
    assert not cell_differences(term.cells()[:24], local[:24], range(24))

The caller's terminal is pyte (Debian's python3-pyte), as one of two kinds that differ where
the terminals callers use differ (TerminalKind):
- BBS: a BBS caller's ANSI terminal. FF (0Ch) clears the screen and homes the cursor, a byte
  of code page 437 shows its glyph, the symbols below 20h (card suits, arrows) too, except the
  few codes that the terminal acts on; Backspace sends BS; asked for the cursor's position
  (ESC[6n) it answers where the cursor is after one column for each byte it was sent.
- XTERM: an xterm-family terminal. Text is UTF-8, FF is a line feed, Backspace sends DEL;
  asked for the cursor's position it answers where the cursor is after one column for each
  character.
- NO_LOW_GLYPHS: a terminal that takes a byte per character but draws no glyphs below 20h: it
  ignores those codes (the controls it acts on aside), as BBS terminals never do.
A terminal answers each ESC[6n with ESC[row;columnR (answers() hands them out, to be sent to
the door as the terminal's program would). A BBS terminal of a caller whose line has ",utf8"
gets UTF-8 (utf8=True); one who speaks telnet without a telnet client (telnet=True) sees the
data without the commands.
"""
import re
import sys

try:
    import pyte
except ImportError:  # Debian's package is installed for the system's own interpreter
    sys.path.append("/usr/lib/python3/dist-packages")
    import pyte

from harness import tmux

ROWS, COLUMNS = 25, 80

# The glyphs of code page 437 below 20h and at 7Fh, which Python's cp437 codec leaves as
# control characters.
LOW_GLYPHS = "\u0000☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼"
DEL_GLYPH = "⌂"
# What a BBS caller's terminal acts on rather than shows: NUL (ignored), BEL, BS, TAB, LF, VT,
# FF, CR and ESC.
ACTED_ON = {0x00, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x1B}

# pyte's colour names in ANSI order; the PC numbers its colours with blue in bit 0, ANSI red.
ANSI_NAMES = ["black", "red", "green", "brown", "blue", "magenta", "cyan", "white"]
ANSI_TO_PC = [0, 4, 2, 6, 1, 5, 3, 7]
SGR = re.compile(r"\x1b\[([0-9;]*)m")
# IAC IAC (a data byte FFh), IAC and a verb (WILL, WONT, DO, DONT) and an option, a
# subnegotiation up to IAC SE, or IAC and any other command.
TELNET_COMMAND = re.compile(rb"\xff(\xff)|\xff[\xfb-\xfe].|\xff\xfa.*?\xff\xf0|\xff[^\xfa-\xff]",
                            re.DOTALL)


def cp437_text(data, low_glyphs=True):
    """The bytes as a code page 437 terminal shows them, controls it acts on left as they are;
    without low_glyphs, the other codes below 20h are controls it ignores."""
    out = []
    for b in data:
        if b in ACTED_ON:
            out.append(chr(b))
        elif b < 0x20:
            if low_glyphs:
                out.append(LOW_GLYPHS[b])
        elif b == 0x7F:
            out.append(DEL_GLYPH)
        else:
            out.append(bytes([b]).decode("cp437"))
    return "".join(out)


class TerminalKind:
    """What a kind of caller's terminal does: its character set, whether FF clears the screen,
    what its Backspace key sends, and its name as its telnet client gives it (TERM)."""

    def __init__(self, name, utf8, ff_clears, backspace, term, low_glyphs=True):
        self.name, self.utf8, self.ff_clears = name, utf8, ff_clears
        self.backspace, self.term, self.low_glyphs = backspace, term, low_glyphs

    def __repr__(self):
        return f"<{self.name}>"


BBS = TerminalKind("BBS terminal", utf8=False, ff_clears=True, backspace=b"\x08", term="ansi")
XTERM = TerminalKind("xterm-family terminal", utf8=True, ff_clears=False, backspace=b"\x7f",
                     term="xterm")
KINDS = [BBS, XTERM]
# A terminal that takes a byte per character but draws no glyphs below 20h (PuTTY or
# rxvt-unicode set to CP437): it ignores those codes, so the probe's 04h moves no cursor.
NO_LOW_GLYPHS = TerminalKind("byte-per-character terminal without the low glyphs", utf8=False,
                             ff_clears=False, backspace=b"\x7f", term="xterm", low_glyphs=False)


class AnsweringScreen(pyte.Screen):
    """A pyte screen that keeps what the terminal answers (the cursor's position for ESC[6n)."""

    def __init__(self, columns, lines):
        super().__init__(columns, lines)
        self.answered = ""

    def write_process_input(self, data):
        self.answered += data


def pc_colour(name, bright, default):
    """A pyte colour name (and its bold, for foregrounds) as a PC colour number."""
    if name == "default":
        base = default
    elif name in ANSI_NAMES:
        base = ANSI_TO_PC[ANSI_NAMES.index(name)]
    else:
        raise AssertionError(f"a colour the door never sends: {name!r}")
    return base + (8 if bright else 0)


def grid(screen):
    """A pyte screen as rows of (character, foreground, background); the terminal's
    default colours are the PC's light grey on black."""
    rows = []
    for y in range(screen.lines):
        line = screen.buffer[y]
        rows.append([(line[x].data, pc_colour(line[x].fg, line[x].bold, 7),
                      pc_colour(line[x].bg, False, 0))
                     for x in range(screen.columns)])
    return rows


class CallerTerminal:
    """A caller's terminal of 80 by 25 of the given kind, fed the received bytes."""

    def __init__(self, utf8=None, telnet=False, kind=BBS):
        self.screen = AnsweringScreen(COLUMNS, ROWS)
        self.stream = pyte.Stream(self.screen)
        self.kind = kind
        self.utf8 = kind.utf8 if utf8 is None else utf8
        self.telnet = telnet
        self.pending = b""  # a telnet command or UTF-8 character cut at the end of a piece

    def feed(self, data):
        data = self.pending + data
        self.pending = b""
        if self.telnet:
            data = self._without_telnet_commands(data)
        if self.utf8:
            cut = len(data)
            while cut > 0 and len(data) - cut < 3 and (data[cut - 1] & 0xC0) == 0x80:
                cut -= 1
            if cut > 0 and data[cut - 1] >= 0xC0:
                data, self.pending = data[:cut - 1], data[cut - 1:]
            text = data.decode("utf-8", "replace")
        else:
            text = cp437_text(data, self.kind.low_glyphs)
        if not self.kind.ff_clears:  # pyte takes FF for a line feed, as xterm does
            self.stream.feed(text)
            return
        for n, piece in enumerate(text.split("\x0c")):
            if n > 0:  # FF: a clear screen, the cursor at the top left
                self.screen.erase_in_display(2)
                self.screen.cursor_position()
            self.stream.feed(piece)

    def answers(self):
        """What the terminal has answered since last asked, as bytes for the line."""
        out, self.screen.answered = self.screen.answered, ""
        return out.encode("ascii")

    def _without_telnet_commands(self, data):
        """The data as a telnet client shows it: negotiations and other commands taken out,
        IAC IAC as one FFh."""
        out = bytearray()
        i = 0
        while i < len(data):
            m = TELNET_COMMAND.match(data, i)
            if m:
                out += m.group(1) or b""
                i = m.end()
            elif data[i] == 0xFF:  # a command not yet whole
                self.pending = data[i:]
                break
            else:
                out.append(data[i])
                i += 1
        return bytes(out)

    def cells(self):
        return grid(self.screen)

    def rows(self):
        """The screen's text, one string per row, without trailing blanks."""
        return ["".join(c[0] for c in row).rstrip() for row in self.cells()]


def bright_as_bold(match):
    """An SGR of tmux's capture with its bright foregrounds (90-97) as bold and its normal
    ones (30-37) as not bold, which is how pyte tells a PC's colours 8-15 from 0-7: pyte
    would keep the bold of a 9x through a following 3x."""
    out = []
    for p in match.group(1).split(";"):
        n = int(p) if p else 0
        if 90 <= n <= 97:
            out += ["1", str(n - 60)]
        elif 30 <= n <= 37 or n == 39:
            out += ["22", str(n)]
        else:
            out.append(str(n))
    return "\x1b[" + ";".join(out) + "m"


def pane_cells(pane):
    """The pane's screen, with its colours, as tmux shows it now."""
    out = tmux("capture-pane", "-p", "-e", "-N", "-t", pane.name, check=False).stdout
    screen = pyte.Screen(COLUMNS, ROWS)
    stream = pyte.Stream(screen)
    for n, line in enumerate(out.split("\n")[:ROWS]):
        stream.feed(f"\x1b[{n + 1};1H" + SGR.sub(bright_as_bold, line))
    return grid(screen)


def cell_differences(caller, local, rows=range(ROWS)):
    """Where two grids differ, one line per cell (rows numbered from 1 as in local): the
    character and its colours on each side. A blank's foreground cannot be seen and is not
    compared."""
    out = []
    for y in rows:
        for x in range(COLUMNS):
            a, b = caller[y][x], local[y][x]
            if a[0] == " " and b[0] == " ":
                a, b = a[:1] + a[2:], b[:1] + b[2:]
            if a != b:
                out.append(f"row {y + 1} column {x + 1}: caller {caller[y][x]!r}, "
                           f"local {local[y][x]!r}")
    return out


def text_of(cells, rows=range(ROWS)):
    return "\n".join("".join(c[0] for c in cells[y]).rstrip() for y in rows)


def sysop_screen(output):
    """The text that the sysop's terminal shows once fed the door's output to it, its rows run
    together (a text may run on from the end of one row to the next)."""
    screen = pyte.Screen(COLUMNS, ROWS)
    pyte.Stream(screen).feed(output.decode("utf-8", "replace"))
    return "".join(screen.display)


def sysop_showed(output, text, since=0):
    """True when the sysop's terminal, fed the door's output to it, showed text at some moment
    after byte since of the output (a line shown just before the screen was cleared counts; so
    does a text that runs on from the end of one row to the next)."""
    while 0 < since < len(output) and (output[since] & 0xC0) == 0x80:
        since -= 1  # to the start of a character
    screen = pyte.Screen(COLUMNS, ROWS)
    stream = pyte.Stream(screen)
    stream.feed(output[:since].decode("utf-8", "replace"))
    for piece in re.split("(?=\x1b)", output[since:].decode("utf-8", "replace")):
        stream.feed(piece)
        if text in "".join(screen.display):
            return True
    return False
