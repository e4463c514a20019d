"""The benchmark's table: each figure with its median and spread over its runs (or samples),
how many there were, and the target it is held against."""
import math


def quantile(values, q):
    """The q-quantile (0 to 1) of values, interpolated between the nearest ranks."""
    s = sorted(values)
    if not s:
        return math.nan
    pos = q * (len(s) - 1)
    lo = math.floor(pos)
    hi = min(lo + 1, len(s) - 1)
    return s[lo] + (s[hi] - s[lo]) * (pos - lo)


def median(values):
    return quantile(values, 0.5)


class Row:
    """One figure. values are its runs' results (or its samples); spread is "min-max" of them
    unless a text is given; target is (text, test of the median) or None."""

    def __init__(self, figure, values, unit="", digits=2, spread=None, target=None, n=None):
        self.figure = figure
        self.values = list(values)
        self.unit = unit
        self.digits = digits
        self.spread = spread
        self.target = target
        self.n = len(self.values) if n is None else n

    def number(self, v):
        if v is None or (isinstance(v, float) and math.isnan(v)):
            return "n/a"
        return f"{v:,.{self.digits}f}"

    def cells(self):
        if not self.values:
            target = self.target[0] if self.target else ""
            return ["  " + self.figure, "n/a", "", str(self.n), target]
        mid = median(self.values)
        if self.spread is not None:
            spread = self.spread
        elif len(self.values) > 1:
            spread = f"{self.number(min(self.values))}-{self.number(max(self.values))}"
        else:
            spread = "(one run)"
        target = ""
        if self.target:
            text, test = self.target
            target = f"{text}: {'met' if test(mid) else 'MISSED'}"
        value = self.number(mid) + (f" {self.unit}" if self.unit else "")
        return ["  " + self.figure, value, spread, str(self.n), target]


class Section:
    def __init__(self, title):
        self.title = title
        self.rows = []
        self.notes = []

    def add(self, *args, **kwargs):
        self.rows.append(Row(*args, **kwargs))

    def note(self, text):
        self.notes.append(text)


HEADER = ["figure", "median", "spread (min-max)", "n", "target"]


def render(sections):
    """The table as text: a header, then each section's title, rows and notes."""
    cells = [HEADER] + [r.cells() for s in sections for r in s.rows]
    widths = [max(len(c[i]) for c in cells) for i in range(len(HEADER))]

    def line(c):
        return "  ".join(c[i].ljust(widths[i]) if i in (0, 2, 4) else c[i].rjust(widths[i])
                         for i in range(len(c))).rstrip()

    out = [line(HEADER), "-" * len(line(HEADER))]
    for s in sections:
        out.append(f"{s.title}")
        for r in s.rows:
            out.append(line(r.cells()))
        for n in s.notes:
            out.append(f"    ({n})")
    return "\n".join(out)
