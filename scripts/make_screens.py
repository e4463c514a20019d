#!/usr/bin/env python3
"""Draws the door's screen files into screens/: the title, the board and the scores screen, each
as ANSI art (.ANS: cursor positioning and colours, no line feeds) and as plain text (.ASC: the
same picture in code page 437 characters, one CR LF line per screen row, no escape sequences).

Every picture stays within columns 1 to 79 and rows 1 to 23, so it fits the local window above
the status line and never scrolls it, and no file holds more than 23 line feeds.

    scripts/make_screens.py            rewrites the six files
"""
import math
import os

COLS, ROWS = 79, 23
HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "screens")

# PC colours by number; the ANSI colour of each of the eight base colours.
BLACK, BLUE, GREEN, CYAN, RED, MAGENTA, BROWN, GREY = range(8)
DARK, LBLUE, LGREEN, LCYAN, LRED, LMAGENTA, YELLOW, WHITE = range(8, 16)
ANSI = [0, 4, 2, 6, 1, 5, 3, 7]

# Code page 437 characters used in the art.
H, V, TL, TR, BL, BR = 0xC4, 0xB3, 0xDA, 0xBF, 0xC0, 0xD9          # single box lines
DH, DV, DTL, DTR, DBL, DBR = 0xCD, 0xBA, 0xC9, 0xBB, 0xC8, 0xBC    # double box lines
FULL, UPPER, LOWER = 0xDB, 0xDF, 0xDC
LIGHT, MEDIUM, DARKSHADE = 0xB0, 0xB1, 0xB2
DOT, BULLET, DEGREE, SQUARE = 0xFA, 0xF9, 0xF8, 0xFE
# Pointers beside the two numbers. Printable characters, never control codes: a caller's
# terminal shows no glyph for those, and 11h is the line's XON.
LEFT, RIGHT = 0xAE, 0xAF


class Screen:
    def __init__(self):
        self.cells = [[(0x20, GREY, BLACK) for _ in range(COLS)] for _ in range(ROWS)]
        # Characters that the plain-text form shows instead, where colour alone drew the shape.
        self.plain = {}

    def put(self, col, row, text, fg=GREY, bg=BLACK):
        """Writes text (a str of Latin-1 code points or a list of cp437 codes) at (col, row)."""
        codes = [ord(c) if isinstance(c, str) else c for c in text]
        for k, ch in enumerate(codes):
            x = col + k
            if 1 <= x <= COLS and 1 <= row <= ROWS:
                self.cells[row - 1][x - 1] = (ch, fg, bg)

    def plain_text(self, col, row, text):
        for k, ch in enumerate(text):
            self.plain[(col + k, row)] = ord(ch) if isinstance(ch, str) else ch

    def fill(self, left, top, right, bottom, ch=0x20, fg=GREY, bg=BLACK):
        for row in range(top, bottom + 1):
            self.put(left, row, [ch] * (right - left + 1), fg, bg)

    def frame(self, left, top, right, bottom, fg, bg=BLACK, double=False):
        h, v, tl, tr, bl, br = (DH, DV, DTL, DTR, DBL, DBR) if double else (H, V, TL, TR, BL, BR)
        self.put(left, top, [tl] + [h] * (right - left - 1) + [tr], fg, bg)
        self.put(left, bottom, [bl] + [h] * (right - left - 1) + [br], fg, bg)
        for row in range(top + 1, bottom):
            self.put(left, row, [v], fg, bg)
            self.put(right, row, [v], fg, bg)

    def ansi(self):
        out = bytearray(b"\x1b[0m\x1b[2J")
        current = None
        for r, line in enumerate(self.cells, start=1):
            c = 0
            while c < COLS:
                # Blank cells on black are skipped by moving the cursor.
                if line[c] == (0x20, GREY, BLACK) or (line[c][0] == 0x20 and line[c][2] == BLACK):
                    c += 1
                    continue
                out += f"\x1b[{r};{c + 1}H".encode()
                while c < COLS and not (line[c][0] == 0x20 and line[c][2] == BLACK):
                    ch, fg, bg = line[c]
                    if (fg, bg) != current:
                        bright = "1;" if fg >= 8 else ""
                        out += f"\x1b[0;{bright}{30 + ANSI[fg & 7]};{40 + ANSI[bg & 7]}m".encode()
                        current = (fg, bg)
                    out.append(ch)
                    c += 1
        out += b"\x1b[0m"
        return bytes(out)

    def text(self):
        lines = [bytes(self.plain.get((c, r), ch) for c, (ch, _, _) in enumerate(line, start=1))
                 .rstrip(b" ") for r, line in enumerate(self.cells, start=1)]
        while lines and not lines[-1]:
            lines.pop()
        return b"".join(line + b"\r\n" for line in lines)


def stars(s, spots):
    for col, row, ch, fg in spots:
        s.put(col, row, [ch], fg, s.cells[row - 1][col - 1][2])


# --- the title ---------------------------------------------------------------------------------

FONT = {
    "M": ["#   #", "## ##", "# # #", "#   #", "#   #"],
    "O": [" ### ", "#   #", "#   #", "#   #", " ### "],
    "N": ["#   #", "##  #", "# # #", "#  ##", "#   #"],
    "F": ["#####", "#    ", "#### ", "#    ", "#    "],
    "L": ["#    ", "#    ", "#    ", "#    ", "#####"],
    "I": ["###", " # ", " # ", " # ", "###"],
    "P": ["#### ", "#   #", "#### ", "#    ", "#    "],
}


def big_word(s, col, row, word, colours):
    """Letters five rows tall, each mark two columns wide, shaded from top to bottom, with a
    shadow one cell down and to the right."""
    for layer in ("shadow", "letters"):
        x = col
        for letter in word:
            pattern = FONT[letter]
            for dy, line in enumerate(pattern):
                for dx, mark in enumerate(line):
                    if mark != "#":
                        continue
                    if layer == "shadow":
                        s.put(x + 2 * dx + 1, row + dy + 1, [FULL, FULL], BLUE)
                        s.plain_text(x + 2 * dx + 1, row + dy + 1, [LIGHT, LIGHT])
                    else:
                        s.put(x + 2 * dx, row + dy, [FULL, FULL], colours[dy])
                        s.plain_text(x + 2 * dx, row + dy, [FULL, FULL])
            x += 2 * len(pattern[0]) + 2


def moon(s, cx, cy, radius, inner_dx, fg):
    """A crescent drawn with half blocks: two pixels a cell vertically."""
    for row in range(cy - radius // 2 - 1, cy + radius // 2 + 2):
        for col in range(cx - radius - 1, cx + radius + 2):
            halves = []
            for half in (0, 1):
                # Pixel centre in a square grid: a cell is one unit wide and two units tall.
                px = (col - cx) * 1.0
                py = ((row - cy) * 2 + half * 1.0 - 0.5) * 1.0
                inside = math.hypot(px, py) <= radius
                bite = math.hypot(px - inner_dx, py + radius * 0.15) <= radius * 0.9
                halves.append(inside and not bite)
            if halves == [True, True]:
                s.put(col, row, [FULL], fg)
            elif halves == [True, False]:
                s.put(col, row, [UPPER], fg)
            elif halves == [False, True]:
                s.put(col, row, [LOWER], fg)


def card(s, col, row, face, suit, suit_fg):
    """A small upright card, seven columns by five rows."""
    s.fill(col, row, col + 6, row + 4, 0x20, BLACK, GREY)
    # Without colours the card is an outline.
    s.plain_text(col - 1, row - 1, [TL] + [H] * 7 + [TR])
    s.plain_text(col - 1, row + 5, [BL] + [H] * 7 + [BR])
    for r in range(row, row + 5):
        s.plain_text(col - 1, r, [V])
        s.plain_text(col + 7, r, [V])
    s.put(col, row, face, suit_fg, GREY)
    s.put(col + 1, row, [suit], suit_fg, GREY)
    s.put(col + 3, row + 2, [suit], suit_fg, GREY)
    s.put(col + 5, row + 4, [suit], suit_fg, GREY)
    s.put(col + 6, row + 4, face, suit_fg, GREY)


def footer(s, colour, pieces):
    """The rule across row 22 and, on row 23 below it, the pieces (column, text) in colour with a
    dark dot two columns before each piece but the first."""
    s.put(2, 22, [H] * 77, BLUE)
    for k, (col, text) in enumerate(pieces):
        if k:
            s.put(col - 2, 23, [DOT], DARK)
        s.put(col, 23, text, colour)


def three_cards(s, caption_col, caption, caption_fg, left, frame_fg, cols):
    """A hand of three cards: its caption on row 4, a frame from column left over rows 5 to 10,
    and the cards' numbers 1 to 3 on row 9 at cols."""
    s.put(caption_col, 4, caption, caption_fg)
    s.frame(left, 5, left + 20, 10, frame_fg)
    for k, col in enumerate(cols):
        s.put(col, 9, str(k + 1), DARK)


def title():
    s = Screen()
    shades = [WHITE, WHITE, LCYAN, LCYAN, CYAN]
    big_word(s, 5, 3, "MOON", shades)
    big_word(s, 9, 10, "FLIP", shades)
    moon(s, 66, 6, 8, -4, YELLOW)
    card(s, 55, 11, "A", 0x03, RED)
    card(s, 64, 12, "K", 0x06, BLACK)
    stars(s, [
        (3, 1, DOT, DARK), (17, 1, BULLET, GREY), (34, 2, DOT, WHITE), (44, 1, "*", YELLOW),
        (51, 3, DOT, GREY), (55, 7, BULLET, DARK), (78, 2, DOT, GREY), (77, 9, "*", WHITE),
        (49, 9, DOT, DARK), (2, 8, BULLET, DARK), (39, 6, DEGREE, GREY), (74, 14, DOT, DARK),
        (3, 14, DOT, GREY), (46, 15, BULLET, DARK), (57, 2, "+", DARK), (29, 16, DOT, DARK),
    ])
    s.put(12, 17, "A game of cards beneath the moon", LCYAN)
    s.put(45, 17, [SQUARE], WHITE)
    s.put(47, 17, "version 3.0+", GREY)
    footer(s, WHITE, [(6, "Turn three cards"), (25, "beat the computer's number"),
                      (54, "rule the month's top ten")])
    return s


# --- the board ---------------------------------------------------------------------------------

def board():
    s = Screen()
    # Rows 1 and 3 are the game's: an empty bar for the door's title on row 1, and one for the
    # banner on which the round's result slides in from the left on row 3.
    s.fill(1, 1, COLS, 1, 0x20, WHITE, BLUE)
    s.fill(1, 3, COLS, 3, 0x20, WHITE, BLUE)

    # The computer's three cards.
    three_cards(s, 10, "COMPUTER'S CARDS", LRED, 8, RED, (12, 18, 24))
    # The two numbers in the middle: the computer's on row 6, the caller's on row 8.
    s.put(32, 4, "NUMBERS", YELLOW)
    s.frame(30, 5, 40, 10, BROWN)
    s.put(31, 6, [LEFT], LRED)
    s.put(34, 7, "vs", YELLOW)
    s.put(39, 8, [RIGHT], LGREEN)
    s.put(31, 9, "high wins", DARK)
    # The caller's three cards and the bonus card.
    three_cards(s, 47, "YOUR CARDS", LGREEN, 42, GREEN, (46, 52, 58))
    s.put(64, 4, "BONUS CARD", LMAGENTA)
    s.frame(65, 5, 73, 10, MAGENTA)
    s.put(67, 9, "Bonus", DARK)
    for col in (10, 16, 22, 44, 50, 56, 67):
        s.fill(col, 6, col + 4, 8, DARKSHADE, LBLUE)

    # The standing of the game, on blue: captions left of the values at columns 28 and 70.
    s.fill(2, 11, 78, 18, 0x20, LCYAN, BLUE)
    s.frame(2, 11, 78, 18, CYAN, BLUE, double=True)
    s.put(6, 11, [0xB5], CYAN, BLUE)
    s.put(7, 11, " THE STANDINGS ", WHITE, BLUE)
    s.put(22, 11, [0xC6], CYAN, BLUE)
    s.put(9, 12, "Reigning champion", YELLOW, BLUE)
    s.put(26, 12, ":", WHITE, BLUE)
    s.put(4, 13, [H] * 73, CYAN, BLUE)
    left = [(14, "Round"), (15, "Bet"), (16, "Balance"), (17, "Cumulative total")]
    right = [(14, "Rounds per game"), (15, "Bonus card cost"), (16, "Games played today"),
             (17, "Games per day")]
    for row, caption in left:
        s.put(26 - len(caption), row, caption, YELLOW, BLUE)
        s.put(26, row, ":", WHITE, BLUE)
    for row, caption in right:
        s.put(68 - len(caption), row, caption, YELLOW, BLUE)
        s.put(68, row, ":", WHITE, BLUE)

    # Row 20 is the prompt row; a reminder of the rules sits below it.
    footer(s, GREY, [(5, "Higher number wins the round"), (36, "a tie goes to the house"),
                     (62, "wins pay double")])
    return s


# --- the scores screen -------------------------------------------------------------------------

def scores():
    s = Screen()
    s.fill(1, 1, COLS, 1, 0x20, WHITE, BLUE)
    s.put(26, 1, [SQUARE], YELLOW, BLUE)
    s.put(28, 1, "MOONFLIP  TOP  TEN", WHITE, BLUE)
    s.put(48, 1, [SQUARE], YELLOW, BLUE)
    stars(s, [(4, 1, DOT, LCYAN), (12, 1, "*", YELLOW), (19, 1, BULLET, GREY),
              (58, 1, BULLET, GREY), (66, 1, "*", YELLOW), (75, 1, DOT, LCYAN)])
    # Row 3 is left to the month heading, centred on column 40: only an empty bar under it.
    s.fill(20, 3, 60, 3, 0x20, WHITE, BLUE)

    # The table: names at column 18, scores at column 53, rows 8 to 17.
    s.fill(9, 5, 70, 18, 0x20, WHITE, BLUE)
    s.frame(9, 5, 70, 18, CYAN, BLUE, double=True)
    s.put(18, 6, "Caller", YELLOW, BLUE)
    s.put(53, 6, "Balance", YELLOW, BLUE)
    s.put(18, 7, [H] * 30, CYAN, BLUE)
    s.put(53, 7, [H] * 14, CYAN, BLUE)
    medal = [YELLOW, WHITE, BROWN] + [LCYAN] * 7
    for k in range(10):
        rank = f"{k + 1:>2}."
        s.put(12, 8 + k, rank, medal[k], BLUE)

    # Rows 20 and 21 take the key prompt.
    footer(s, GREY, [(6, "The month's best balances"), (34, "a fresh table every month"),
                     (62, "the champion stays")])
    return s


def main():
    for name, draw in (("MOONFLIP", title), ("MFBOARD", board), ("MFHIGH", scores)):
        s = draw()
        with open(os.path.join(OUT, name + ".ANS"), "wb") as f:
            f.write(s.ansi())
        with open(os.path.join(OUT, name + ".ASC"), "wb") as f:
            f.write(s.text())


if __name__ == "__main__":
    main()
