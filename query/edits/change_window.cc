/*
 * Turns a changed statement's dates and the request's history or difference dates into the
 * change-log window to read; each branch picks which pair of dates bounds it.
 */
#include "query/edits/change_window.h"

#include <algorithm>

#include "storage/timestamp.h"

namespace {

constexpr uint64_t NOW = Timestamp::NOW;

// The date just after `date`, but NOW stays NOW (no end, or nothing).
uint64_t after_or_now(uint64_t date) { return date == NOW ? NOW : date + 1; }

}  // namespace

Change_Window change_window(uint64_t since, uint64_t until, uint64_t desired, uint64_t diff_from,
                            uint64_t diff_to) {
  const bool difference = diff_from != diff_to;
  if (since == NOW && until == NOW) {
    if (difference) return {after_or_now(diff_from), after_or_now(diff_to)};
    if (desired == NOW) return {NOW, NOW};
    return {desired + 1, NOW};
  }
  if (since != until) return {since + 1, until + 1};

  // One date.
  if (difference) {
    if (since == diff_from || since == diff_to) return {diff_from + 1, after_or_now(diff_to)};
    return {NOW, NOW};
  }
  if (desired == NOW) return {since + 1, NOW};
  // One statement date d and a request date r select the changes between them, e.g. d=100, r=50
  // gives {51, 101}.
  return {std::min(desired, since) + 1, std::max(desired, since) + 1};
}
