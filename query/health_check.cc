/*
 * Implements the resource manager's periodic check. Each call measures elapsed time and the memory
 * held by the current sets plus held values. It pings the watchdog and reports progress at their
 * intervals, and gives the block caches only the memory the sets leave free. Once either limit is
 * passed it logs and throws a Resource_Error. set_clock restarts the measurement by resetting the
 * start time and both interval marks.
 */
#include "query/health_check.h"

#include <algorithm>

#include "query/error_output.h"
#include "query/resource_manager.h"
#include "query/statement.h"
#include "storage/transaction.h"
#include "storage/transactions_log.h"

void Resource_Manager::set_clock(Clock clock_) {
  clock = std::move(clock_);
  start_time = clock();
  last_ping_time = 0;
  last_report_time = 0;
}

void Resource_Manager::set_health_cadence(uint32_t ping_seconds, uint32_t report_seconds) {
  // The cadence can only be lengthened: a value below its default is raised to that default, e.g.
  // a ping interval of 0 becomes DEFAULT_PING_SECONDS.
  ping_interval = std::max(ping_seconds, DEFAULT_PING_SECONDS);
  report_interval = std::max(report_seconds, DEFAULT_REPORT_SECONDS);
}

void Resource_Manager::report_progress(const Statement& stmt, uint32_t elapsed) {
  const Runtime_Stack_Frame* frame = top();
  error_output->display_statement_progress(
      elapsed, stmt.get_name(), static_cast<int>(stmt.get_progress()), stmt.get_line_number(),
      frame ? frame->stack_progress() : std::vector<std::pair<uint32_t, uint32_t>>());
}

uint64_t Resource_Manager::sets_size() const { return top() ? top()->total_size() : 0; }

void Resource_Manager::fit_block_caches(uint64_t sets_size) {
  uint64_t room = Block_Cache::default_room;
  // With a limit, the room is what the sets leave of it, capped at the default room; e.g. limit
  // 1000 and sets 700 give 300, and sets above the limit give 0.
  if (max_allowed_space > 0)
    room = std::min(room, max_allowed_space > sets_size ? max_allowed_space - sets_size : 0);
  // The kept blocks live in what the sets leave of the memory limit, so
  // they never bring a request to the limit that it would not reach
  // without them.
  for (Transaction* each : {&transaction, area_transaction}) {
    Block_Cache* cache = each ? each->block_cache() : nullptr;
    if (!cache)
      continue;
    // Each later cache gets only the room the earlier caches do not already hold.
    cache->set_room(room);
    room -= cache->held_bytes();
  }
}

bool Resource_Manager::health_check(const Statement& stmt, uint32_t extra_time,
                                    uint64_t extra_space) {
  // Elapsed time comes from a monotonic clock: a step of the wall clock
  // must not end or prolong a request.
  uint32_t elapsed = 0;
  // Time is measured only when a time limit is set; otherwise elapsed stays 0 and the time test
  // below always passes.
  if (max_allowed_time > 0) elapsed = static_cast<uint32_t>(clock() - start_time) + extra_time;

  if (elapsed >= last_ping_time + ping_interval) {
    if (watchdog) watchdog->ping();
    last_ping_time = elapsed;
    // The report check sits inside the ping branch, so progress is only reported on a call that
    // also pings.
    if (elapsed >= last_report_time + report_interval) {
      if (error_output) report_progress(stmt, elapsed);
      last_report_time = elapsed;
    }
  }

  bool near_limit = false;
  uint64_t size = 0;
  uint64_t total = 0;
  if (max_allowed_space > 0) {
    total = sets_size() + held_value_bytes;
    // near_limit is set when no more than twice the announced extra space remains below the limit.
    near_limit = (max_allowed_space - total <= 2 * extra_space);
    size = total + extra_space;
  }
  fit_block_caches(total);

  // Within both limits, the return value only tells the caller whether memory is close to its
  // limit.
  if (size <= max_allowed_space && elapsed <= max_allowed_time) return near_limit;

  if (error_output) report_progress(stmt, elapsed);
  // timed_out is set only when time was exceeded; a breach of the memory limit alone is logged as
  // "Oversized".
  const Resource_Error error{max_allowed_time < elapsed, stmt.get_name(),
                             static_cast<uint32_t>(stmt.get_line_number()), size, elapsed};
  log_limit(error);
  throw error;
}

void Resource_Manager::log_limit(const Resource_Error& error) const {
  Logger(transaction.get_db_dir())
      .annotated_log(std::string(error.timed_out ? "Timeout:" : "Oversized:") + " runtime " +
                     std::to_string(error.runtime) + " seconds, size " +
                     std::to_string(error.size) + " bytes, in line " +
                     std::to_string(error.line_number) + ", statement " + error.stmt_name);
}
