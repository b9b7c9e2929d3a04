#ifndef TESSEL_QUERY_RESOURCE_MANAGER_H
#define TESSEL_QUERY_RESOURCE_MANAGER_H

// The run-time state of one request: the stack of frames with the named
// sets, the open database, the limits and their health check, the history
// and difference state and the processor-time counters.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "elements/collection_context.h"
#include "elements/set.h"
#include "query/area_usage_listener.h"
#include "query/diff_set.h"
#include "query/health_check.h"
#include "query/runtime_stack_frame.h"

class Error_Output;
class Parsed_Query;
class Statement;
class Transaction;

// User names by user id, read from the user file once per request.
class User_Data_Cache {
 public:
  const std::map<uint32_t, std::string>& users(Transaction& transaction);

 private:
  std::map<uint32_t, std::string> users_;
  bool loaded = false;
};

class Resource_Manager : public Collection_Context {
 public:
  // Seconds of a monotonic clock; only differences are used.
  using Clock = std::function<uint64_t()>;

  // Without settings the manager makes and owns default ones.
  Resource_Manager(Transaction& transaction, Parsed_Query* global_settings,
                   Watchdog_Callback* watchdog, Error_Output* error_output);
  Resource_Manager(Transaction& transaction, Parsed_Query& global_settings,
                   Error_Output* error_output, Transaction& area_transaction,
                   Watchdog_Callback* watchdog, std::unique_ptr<Area_Usage_Listener> area_updater);
  Resource_Manager(const Resource_Manager&) = delete;
  Resource_Manager& operator=(const Resource_Manager&) = delete;
  ~Resource_Manager();

  Transaction* get_transaction() override { return &transaction; }
  bool has_area_files() const override { return area_transaction != nullptr; }
  // Writing pending areas costs a new block per area file, and a loop pays
  // it every pass: only statements that read areas ask for it.
  Transaction* area_transaction_for_reading() override;
  Area_Usage_Listener* get_area_updater() { return area_updater.get(); }
  // Changes whenever the area files are written to; 0 while nothing is.
  uint64_t area_write_count() const { return area_updater ? area_updater->write_count() : 0; }
  Error_Output* get_error_output() const { return error_output; }
  Parsed_Query& get_global_settings() { return *global_settings; }
  User_Data_Cache& get_user_data_cache() { return user_data_cache; }

  // Named sets, forwarded to the top frame. swap_set sorts the set first.
  const Set* get_set(const std::string& name) const;
  const Diff_Set* get_diff_set(const std::string& name) const;
  const std::string* get_value(const std::string& name, const std::string& key) const;
  const Runtime_Stack_Frame::Key_Values* get_set_key_values(const std::string& name) const;
  void swap_set(const std::string& name, Set& set);
  void swap_diff_set(const std::string& name, Diff_Set& diff_set);
  void set_value(const std::string& name, const std::string& key, const std::string& value);
  void erase_set(const std::string& name);
  void clear_sets();
  void copy_outward(const std::string& from, const std::string& to);
  void move_outward(const std::string& from, const std::string& to);
  bool union_inward(const std::string& from, const std::string& to);
  void substract_from_inward(const std::string& from, const std::string& to);
  void copy_inward(const std::string& from, const std::string& to);
  void move_all_inward();
  void move_all_inward_except(const std::string& name);

  void push_stack_frame();
  void pop_stack_frame();
  void count_loop();
  size_t stack_depth() const { return runtime_stack.size(); }
  const Runtime_Stack_Frame* top_frame() const {
    return runtime_stack.empty() ? nullptr : runtime_stack.back().get();
  }

  // History and difference state of the top frame.
  uint64_t get_desired_timestamp() const override;
  void set_desired_timestamp(uint64_t timestamp);
  uint32_t get_desired_action() const;
  uint64_t get_diff_from_timestamp() const;
  uint64_t get_diff_to_timestamp() const;
  void start_diff(uint64_t from_timestamp, uint64_t to_timestamp);
  void switch_diff_rhs(bool augmented);
  void switch_diff_show_from(const std::string& name);
  void switch_diff_show_to(const std::string& name);

  // A problem that does not end the request: shown and logged.
  void log_and_display_error(const std::string& message) override;

  void start_cpu_timer(uint32_t index);
  void stop_cpu_timer(uint32_t index);
  const std::vector<uint64_t>& cpu_time() const { return cpu_runtime; }

  // Ends the request with Resource_Error when a limit is passed; pings the
  // watchdog and reports progress while a time limit is set. True when the
  // memory left has come down to at most twice extra_space.
  bool health_check(const Statement& stmt, uint32_t extra_time = 0,
                    uint64_t extra_space = 0) override;
  // Writes the line of a passed limit to the database's log, as the health
  // check does before it raises the error.
  void log_limit(const Resource_Error& error) const;

  // Values that statements and evaluators hold outside the named sets while
  // they compute (a value being built, the operands it is built from): the
  // health check counts them beside the sets. Callers release what they hold.
  void hold_value_bytes(uint64_t bytes) { held_value_bytes += bytes; }
  void release_value_bytes(uint64_t bytes) {
    held_value_bytes -= bytes < held_value_bytes ? bytes : held_value_bytes;
  }

  // Bounds the block caches of the transactions by the memory limit less
  // what the named sets take; the health check calls it as well.
  void fit_block_caches() { fit_block_caches(sets_size()); }

  // Replaces the clock of the health check; elapsed time starts anew.
  void set_clock(Clock clock);
  // Counts elapsed time from an earlier moment, when the request began to
  // be read, instead of from the manager's start.
  void count_time_from(std::chrono::steady_clock::time_point start);
  // Seconds between pings and between progress reports; never less than
  // the defaults, so the dispatcher is not flooded.
  void set_health_cadence(uint32_t ping_seconds, uint32_t report_seconds);

  static constexpr uint32_t DEFAULT_PING_SECONDS = 5;
  static constexpr uint32_t DEFAULT_REPORT_SECONDS = 15;

  // Limits; 0 means none. The root statement sets them.
  uint32_t max_allowed_time = 0;
  uint64_t max_allowed_space = 0;

 private:
  // What the named sets of every frame take.
  uint64_t sets_size() const;
  // As above with that size already summed, so a health check sums it once.
  void fit_block_caches(uint64_t sets_size);

  Runtime_Stack_Frame* top() const {
    return runtime_stack.empty() ? nullptr : runtime_stack.back().get();
  }
  Runtime_Stack_Frame& top_or_new();
  void show_diff_side(const std::string& name, bool from_side);
  void report_progress(const Statement& stmt, uint32_t elapsed);

  std::vector<std::unique_ptr<Runtime_Stack_Frame>> runtime_stack;
  Transaction& transaction;
  Error_Output* error_output;
  Transaction* area_transaction = nullptr;
  std::unique_ptr<Area_Usage_Listener> area_updater;
  Watchdog_Callback* watchdog;
  std::unique_ptr<Parsed_Query> owned_settings;
  Parsed_Query* global_settings;
  User_Data_Cache user_data_cache;
  Clock clock;
  uint64_t held_value_bytes = 0;
  uint64_t start_time = 0;
  uint32_t last_ping_time = 0;
  uint32_t last_report_time = 0;
  uint32_t ping_interval = DEFAULT_PING_SECONDS;
  uint32_t report_interval = DEFAULT_REPORT_SECONDS;
  std::vector<int64_t> cpu_start_times;
  std::vector<uint64_t> cpu_runtime;
};

#endif
