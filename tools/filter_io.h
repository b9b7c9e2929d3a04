#ifndef TESSEL_TOOLS_FILTER_IO_H
#define TESSEL_TOOLS_FILTER_IO_H

#include <string>

// Runs a text filter from standard input to standard output: the whole input
// is read before the output is written in one piece. Returns the exit
// status; a failed read or write is reported on standard error and gives 1,
// so that a truncated result never passes as a complete one.
int run_filter(std::string (*filter)(const std::string&));

#endif
