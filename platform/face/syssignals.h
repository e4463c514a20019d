// The operating system's primitive for the program's end by a signal: what it holds of the
// terminal and the lines is put back first.
#pragma once

namespace platform::sys {

// Makes sure the signals that end the program put every held descriptor back first, before any
// other handler of the program's is installed, so that those pass such a signal on to it. On
// Windows the console is put back by the hang-up's own handler, and nothing is to be done here.
void PutBackOnEndingSignals();

}  // namespace platform::sys
