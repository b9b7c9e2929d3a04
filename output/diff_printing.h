#ifndef TESSEL_OUTPUT_DIFF_PRINTING_H
#define TESSEL_OUTPUT_DIFF_PRINTING_H

// Prints a difference: every pair of old and new form goes to the format as
// one element with the feature action that says how to frame it.

#include "query/diff_set.h"
#include "query/output_handler.h"

void print_diff_set(const Diff_Set& diff, Output_Mode mode, Output_Handler& out,
                    const Output_Handler::Users* users, const Output_Handler::Roles* roles,
                    bool adiff);

#endif
