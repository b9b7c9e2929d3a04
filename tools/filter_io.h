#ifndef TESSEL_TOOLS_FILTER_IO_H
#define TESSEL_TOOLS_FILTER_IO_H

#include <string>

// Runs a text filter from standard input to standard output, one block at a
// time as it arrives, so that input of any length takes bounded memory and
// output follows input without waiting for its end. The filter must treat
// each byte on its own (a block boundary may fall anywhere). Returns the exit
// status; a failed read or write is reported on standard error and gives 1,
// so that a truncated result never passes as a complete one.
int run_filter(std::string (*filter)(const std::string&));

#endif
