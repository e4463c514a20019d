"""Pictures of a terminal program's window on the virtual X display of x_terminals.py, taken once
the window has stopped changing, and read as pixels; rxvt-unicode as a caller's program.

    pic = settled_picture(x, window, "/tmp/board.png")   # rows of (r, g, b) inside the window
    t = URxvt(x, ["telnet", "127.0.0.1", str(port)])     # black on white, 80 by 25
"""
import shutil
import subprocess
import time

from x_terminals import window_geometry


def _ppm_rows(ppm):
    # P6, width, height, 255, then the bytes
    fields = ppm.split(maxsplit=4)
    w, h, data = int(fields[1]), int(fields[2]), fields[4]
    return [[tuple(data[(y * w + x) * 3:(y * w + x) * 3 + 3]) for x in range(w)]
            for y in range(h)]


def settled_picture(x, window, path, quiet=0.4, timeout=30.0):
    """The window's pixels once two pictures quiet seconds apart are the same (the terminal has
    drawn all it was sent); the last picture is kept at path as a PNG."""
    left, top, width, height = window_geometry(x, window)
    crop = f"{width}x{height}+{left}+{top}"
    last = None
    end = time.time() + timeout
    while True:
        ppm = _capture(x, crop)
        if ppm == last or time.time() >= end:
            break
        last = ppm
        time.sleep(quiet)
    _save(ppm, path)
    if ppm != last:
        raise AssertionError(f"the window kept changing for {timeout} s ({path})")
    return _ppm_rows(ppm)


def _capture(x, crop):
    shot = subprocess.run(["import", "-window", "root", "-crop", crop, "+repage", "-depth", "8",
                           "ppm:-"], env=x.env, capture_output=True, check=True,
                          timeout=20).stdout
    return shot


def _save(ppm, path):
    subprocess.run(["convert", "ppm:-", path], input=ppm, check=True, timeout=20)


URXVT = "urxvt"


def urxvt_missing():
    return shutil.which(URXVT) is None


class URxvt:
    """rxvt-unicode, 80 by 25, no scroll bar, no border, running argv: with its own default
    colours, black on white, but for its bright white (colour 15), which is made Tango's white
    (#eeeeec) so that every pure white pixel is a cell on the terminal's default background."""

    FONT = "-misc-fixed-medium-r-semicondensed--13-120-75-75-c-60-iso10646-1"
    WHITE = (0xFF, 0xFF, 0xFF)
    CELL = (6, 13)

    def __init__(self, x, argv):
        self.x = x
        command = [URXVT, "-geometry", "80x25+0+0", "+sb", "-b", "0", "-fn", self.FONT,
                   "-fg", "black", "-bg", "white", "-color15", "#eeeeec", "+is",
                   "-e", *argv]
        self.proc = x.start(command, env={"TERM": "rxvt-unicode"})
        self.window = x.window(self.proc.pid)


class Cells:
    """A picture of a terminal's window read cell by cell: the cells of width by height pixels
    start at pixel origin (left, top) of the picture."""

    def __init__(self, rows, origin, size):
        self.rows, self.origin, self.size = rows, origin, size

    def pixels(self, column, row):
        """The pixels of the cell at column, row (counted from 1)."""
        (left, top), (width, height) = self.origin, self.size
        x0, y0 = left + (column - 1) * width, top + (row - 1) * height
        return [p for line in self.rows[y0:y0 + height] for p in line[x0:x0 + width]]

    def colours(self, column, row):
        return set(self.pixels(column, row))

    def where(self, colour, columns=range(1, 81), rows=range(1, 26)):
        """The cells (column, row) that hold a pixel of colour."""
        return [(c, r) for r in rows for c in columns if colour in self.colours(c, r)]


def suits_missing(cells, card_lefts):
    """The suit cells of the cards whose left columns are given (see terminal_game) that show
    nothing but what a full block of the card's face shows: where a suit vanished, the block
    drawn before the face is all that the cell holds. The block beside the first card's face,
    at (left + 4, 6), is the one held against them."""
    from terminal_game import suit_cells
    block = cells.colours(card_lefts[0] + 4, 6)
    return [cell for left in card_lefts for cell in suit_cells(left)
            if cells.colours(*cell) <= block]
