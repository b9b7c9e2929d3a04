#ifndef TESSEL_QUERY_TAGS_MATCH_PACER_H
#define TESSEL_QUERY_TAGS_MATCH_PACER_H

// Matches patterns against many texts and calls a limit check whenever the
// matching work since the last check reaches a fixed amount. One match of a
// hostile pattern over a long value can take tens of milliseconds, so a
// check every so many values would let a request run minutes past its time
// limit; counted by work, the checks come at most a fraction of a second
// apart, and cheap patterns over short values are not slowed by them.
//
// A single match that may itself take longer than that (a large program
// over a long text, such as a value the request built) runs on a thread of
// its own while the check is called at short intervals, so that the
// request still stops soon after its limit, whatever the length of the text.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "elements/collection_context.h"
#include "query/tags/regular_expression.h"

class Match_Pacer {
 public:
  // Matcher steps between two checks: about a tenth of a second when
  // every step is a slow one.
  static constexpr std::uint64_t steps_per_check = std::uint64_t(1) << 22;
  // A single match that may take this many steps or more runs on a thread
  // of its own, checked every `check_interval`. The slowest matches
  // measured take about 2 ns a step, so a match below it ends within about
  // a quarter of a second; starting a thread for shorter ones would cost
  // more than they take, on a busy machine many times more.
  static constexpr std::uint64_t steps_beside = std::uint64_t(1) << 27;
  static constexpr std::chrono::milliseconds check_interval{50};

  explicit Match_Pacer(std::function<void()> check_) : check(std::move(check_)) {}
  // Checks the limits of the request that `stmt` belongs to.
  Match_Pacer(Collection_Context& rman, const Statement& stmt)
      : Match_Pacer([&rman, &stmt]() { rman.health_check(stmt, 0, 0); }) {}

  bool matches(const Regular_Expression& pattern, const std::string& text);

 private:
  std::function<void()> check;
  std::uint64_t steps = 0;
};

// Runs the task on a thread of its own and calls `check` every `interval`
// until it is done. An exception of `check` leaves at once, and the task
// runs on alone to its end, so it must own everything it reads. Where no
// thread can be started, the task runs here.
bool run_checked(std::function<bool()> task, const std::function<void()>& check,
                 std::chrono::milliseconds interval);

#endif
