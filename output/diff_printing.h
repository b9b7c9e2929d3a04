#ifndef TESSEL_OUTPUT_DIFF_PRINTING_H
#define TESSEL_OUTPUT_DIFF_PRINTING_H

// Prints a difference: every pair of old and new form goes to the format as
// one element with the feature action that says how to frame it, each
// counted by the pacer before it is printed.

#include "query/diff_set.h"
#include "query/output_handler.h"
#include "query/print_pacer.h"

void print_diff_set(const Diff_Set& diff, Output_Mode mode, Output_Handler& out,
                    const Output_Handler::Users* users, const Output_Handler::Roles* roles,
                    bool adiff, Print_Pacer& pacer);

#endif
