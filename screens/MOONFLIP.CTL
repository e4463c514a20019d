; Moonflip control file: the door at the sysop's own keyboard.
; Lines that begin with a semicolon are notes.
BBSTYPE LOCAL
STATUS ON
STATFORE 0
STATBACK 7
SYSOPFIRST Wren
SYSOPLAST Halloway
BBSNAME The Moonlit Deck
