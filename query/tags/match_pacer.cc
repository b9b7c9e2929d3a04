/*
 * Counts the estimated matcher steps of each match and calls the check once they reach
 * steps_per_check. A match estimated at steps_beside or more goes through run_checked, which
 * detaches a thread that fulfils a shared promise and polls its future between checks.
 */
#include "query/tags/match_pacer.h"

#include <exception>
#include <future>
#include <memory>
#include <system_error>
#include <thread>

bool Match_Pacer::matches(const Regular_Expression& pattern, const std::string& text) {
  const std::uint64_t cost = pattern.match_cost(text.size());
  // The cost counts toward the next check in both cases, even for a match that was already checked
  // while it ran on its own thread.
  const bool result = cost < steps_beside
                          ? pattern.matches(text)
                          : run_checked(pattern.match_task(text), check, check_interval);
  steps += cost;
  if (steps >= steps_per_check) {
    steps = 0;
    check();
  }
  return result;
}

bool run_checked(std::function<bool()> task, const std::function<void()>& check,
                 std::chrono::milliseconds interval) {
  // Shared, so that the task is still here when no thread can be started.
  auto shared_task = std::make_shared<std::function<bool()>>(std::move(task));
  auto outcome = std::make_shared<std::promise<bool>>();
  std::future<bool> result = outcome->get_future();
  try {
    std::thread([shared_task, outcome] {
      try {
        outcome->set_value((*shared_task)());
      } catch (...) {
        outcome->set_exception(std::current_exception());
      }
    }).detach();
  } catch (const std::system_error&) {
    return (*shared_task)();
  }
  while (result.wait_for(interval) != std::future_status::ready) check();
  return result.get();
}
