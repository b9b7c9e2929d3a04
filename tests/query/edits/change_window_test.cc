// The window of change-log dates a changed statement reads, for every mix
// of its own dates with the request's date or difference dates.

#include <gtest/gtest.h>

#include "query/edits/change_window.h"
#include "storage/timestamp.h"

namespace {

// NOW stands for "no date" in every column of the table below, so a statement with since and until
// both NOW has no dates of its own.
constexpr uint64_t NOW = Timestamp::NOW;
// A, B and C lie one year apart, in rising order.
const uint64_t A = Timestamp(2020, 1, 1, 0, 0, 0).timestamp;
const uint64_t B = Timestamp(2021, 1, 1, 0, 0, 0).timestamp;
const uint64_t C = Timestamp(2022, 1, 1, 0, 0, 0).timestamp;

// Windows are given as start and end, each one past a date: dates A to B give A + 1 to B + 1. A
// start of 0 means "since init", and NOW for both means an empty window.
TEST(Change_Window, follows_the_dates_of_the_statement_and_the_request) {
  struct Case {
    const char* what;
    uint64_t since, until, desired, from, to;
    uint64_t start, end;
  };
  const Case cases[] = {
      {"no dates anywhere: nothing", NOW, NOW, NOW, NOW, NOW, NOW, NOW},
      {"no dates, request date: after it", NOW, NOW, A, NOW, NOW, A + 1, NOW},
      {"no dates, difference: between its dates", NOW, NOW, NOW, A, B, A + 1, B + 1},
      {"no dates, difference up to now", NOW, NOW, NOW, A, NOW, A + 1, NOW},
      {"two dates", A, B, NOW, NOW, NOW, A + 1, B + 1},
      {"two dates win over a request date", A, B, C, NOW, NOW, A + 1, B + 1},
      {"two dates win over a difference", A, B, NOW, B, C, A + 1, B + 1},
      {"since init: from the very beginning", NOW, B, NOW, NOW, NOW, 0, B + 1},
      {"one date: after it up to now", A, A, NOW, NOW, NOW, A + 1, NOW},
      {"one date after the request date", B, B, A, NOW, NOW, A + 1, B + 1},
      {"one date before the request date", A, A, B, NOW, NOW, A + 1, B + 1},
      {"one date equal to the difference's start", A, A, NOW, A, B, A + 1, B + 1},
      {"one date equal to the difference's end", B, B, NOW, A, B, A + 1, B + 1},
      {"one date, difference up to now", A, A, NOW, A, NOW, A + 1, NOW},
      {"one date apart from the difference: nothing", C, C, NOW, A, B, NOW, NOW},
  };
  for (const Case& c : cases) {
    // The arguments are the statement's since and until, the request's date, and the difference's
    // from and to.
    const Change_Window window = change_window(c.since, c.until, c.desired, c.from, c.to);
    EXPECT_EQ(window.start, c.start) << c.what;
    EXPECT_EQ(window.end, c.end) << c.what;
  }
}

}  // namespace
