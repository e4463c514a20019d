# The sysop's guide for the Windows zip: the same text, with the Windows section first, right
# after the guide's opening paragraphs, and the rest in its order after it, every line ended by
# CR LF. A Windows sysop reads first what is his; the sections of the rest keep their numbers,
# which the Windows section refers to.
#   cmake -DSOURCE=docs/sysop-guide.md -DTARGET=sysop-guide.txt -P windows-guide.cmake
file(READ ${SOURCE} text)
string(REPLACE "\r\n" "\n" text "${text}")
set(heading "\n## 12. Windows\n")
string(FIND "${text}" "${heading}" windows)
string(FIND "${text}" "\n## 1. " first)
if(windows EQUAL -1 OR first EQUAL -1 OR windows LESS first)
  message(FATAL_ERROR "${SOURCE}: no \"## 1.\" section before \"## 12. Windows\"")
endif()
# The Windows section runs to the next section, or to the end of the guide.
string(LENGTH "${heading}" length)
math(EXPR body "${windows} + ${length}")
string(SUBSTRING "${text}" ${body} -1 after)
string(FIND "${after}" "\n## " next)
string(SUBSTRING "${after}" 0 ${next} section)
if(next EQUAL -1)
  set(rest "")
else()
  string(SUBSTRING "${after}" ${next} -1 rest)
endif()
math(EXPR first_start "${first} + 1")
math(EXPR linux_length "${windows} - ${first_start}")
string(SUBSTRING "${text}" 0 ${first_start} opening)
string(SUBSTRING "${text}" ${first_start} ${linux_length} linux)
string(REGEX REPLACE "\n+$" "\n" section "${section}")
set(text "${opening}## 12. Windows\n${section}\n${linux}${rest}")
string(REGEX REPLACE "\n+$" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${TARGET} "${text}")
