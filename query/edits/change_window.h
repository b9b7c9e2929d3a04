#ifndef TESSEL_QUERY_EDITS_CHANGE_WINDOW_H
#define TESSEL_QUERY_EDITS_CHANGE_WINDOW_H

// The half-open range of change-log dates a changed statement selects, from
// its own dates and the request's history or difference dates.

#include <cstdint>

struct Change_Window {
  uint64_t start = 0;  // first packed date selected
  uint64_t end = 0;    // first packed date no longer selected
};

// `since` and `until` are the statement's dates (Timestamp::NOW when not
// given), `desired` the request's date, `diff_from` and `diff_to` the two
// dates of a difference (equal when there is none). Adding 1 to a packed
// date makes its whole second part of the window: two dates a and b select
// the changes after a up to and including b. The arithmetic wraps, so a
// start of NOW + 1 is 0 and selects from the very beginning.
Change_Window change_window(uint64_t since, uint64_t until, uint64_t desired, uint64_t diff_from,
                            uint64_t diff_to);

#endif
