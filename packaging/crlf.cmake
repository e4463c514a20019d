# Copies the text file SOURCE to TARGET with every line ended by CR LF, as Windows editors
# and the DOS-era tools of a BBS machine expect: cmake -DSOURCE=... -DTARGET=... -P crlf.cmake
file(READ ${SOURCE} text)
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${TARGET} "${text}")
