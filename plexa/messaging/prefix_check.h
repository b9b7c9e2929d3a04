#pragma once

// Start-up check of the environment variables that place a service's shared
// files (VORANT_PREFIX, and PLEXA_FAKE_PREFIX when PLEXA_FAKE is set). A
// refused value would otherwise surface later as a failed assertion deep in
// the messaging library.

#include <string>

// Why the variables cannot be used, as one line that names the variable;
// empty when they can.
std::string messaging_prefix_problem();

// Prints "<program>: <problem>" on standard error and exits with status 1
// when messaging_prefix_problem() finds one.
void exit_on_messaging_prefix_problem(const char* program);
