/*
 * Implements Resource_Manager: the named-set operations are forwarded to the top
 * Runtime_Stack_Frame, and each new frame copies its parent's history and difference state. Both
 * constructors push a root frame. Accessors that find no frame return neutral defaults, while
 * writers go through top_or_new, which pushes a new frame first. Elapsed time counts from
 * construction unless count_time_from restarts it. A difference query walks the top frame through
 * start_diff, switch_diff_rhs and switch_diff_show_from or switch_diff_show_to, each setting the
 * desired action and timestamp.
 */
#include "query/resource_manager.h"

#include <chrono>
#include <ctime>

#include "query/error_output.h"
#include "query/parsed_query.h"
#include "storage/block_backend.h"
#include "storage/metadata_records.h"
#include "storage/settings.h"
#include "storage/transaction.h"
#include "storage/transactions_log.h"

namespace {

// Whole seconds of a monotonic clock since the call, rounded up (so the
// clock reads 0 only at its start, where the manager's time starts): a request
// with a limit of N seconds runs N seconds and is stopped at the first
// check after them, not up to a second later as whole seconds of the
// clock's own count would have it.
Resource_Manager::Clock seconds_since(std::chrono::steady_clock::time_point start) {
  // The start point is captured by value, so the clock stays valid after this call returns; for
  // example, 1.2 s elapsed reads 2 and 0 s reads 0.
  return [start]() -> uint64_t {
    const auto elapsed = std::chrono::steady_clock::now() - start;
    return std::chrono::ceil<std::chrono::seconds>(elapsed).count();
  };
}

Resource_Manager::Clock seconds_from_now() {
  return seconds_since(std::chrono::steady_clock::now());
}

// Multiplies before dividing so that fractions of a second survive; with CLOCKS_PER_SEC at
// 1000000, a count of 2500000 gives 2500 ms.
int64_t cpu_milliseconds() {
  return static_cast<int64_t>(std::clock()) * 1000 / CLOCKS_PER_SEC;
}

// A timestamp of 0 means none and becomes Timestamp::NOW for reading; start_diff stores the raw
// values, so 0 stays visible through get_diff_from_timestamp and get_diff_to_timestamp.
uint64_t or_now(uint64_t timestamp) { return timestamp == 0 ? Timestamp::NOW : timestamp; }

}  // namespace

const std::map<uint32_t, std::string>& User_Data_Cache::users(Transaction& transaction) {
  // The file is read only on the first call; if an id repeats, the last record read wins.
  if (!loaded) {
    Block_Backend<Uint32_Index, User_Data> user_file(
        transaction.data_index(meta_settings().USER_DATA));
    for (auto it = user_file.begin_flat(); !(it == user_file.end_flat()); ++it)
      users_[it.object().id] = it.object().name;
    loaded = true;
  }
  return users_;
}

// With null settings, owned_settings is built first and global_settings points into it; this works
// because owned_settings is declared before global_settings, and members are initialised in
// declaration order.
Resource_Manager::Resource_Manager(Transaction& transaction_, Parsed_Query* global_settings_,
                                   Watchdog_Callback* watchdog_, Error_Output* error_output_)
    : transaction(transaction_),
      error_output(error_output_),
      watchdog(watchdog_),
      owned_settings(global_settings_ ? nullptr : std::make_unique<Parsed_Query>()),
      global_settings(global_settings_ ? global_settings_ : owned_settings.get()),
      clock(seconds_from_now()),
      start_time(0) {
  // top() is still null here, so the root frame has no parent and default history state.
  push_stack_frame();
}

Resource_Manager::Resource_Manager(Transaction& transaction_, Parsed_Query& global_settings_,
                                   Error_Output* error_output_, Transaction& area_transaction_,
                                   Watchdog_Callback* watchdog_,
                                   std::unique_ptr<Area_Usage_Listener> area_updater_)
    : transaction(transaction_),
      error_output(error_output_),
      area_transaction(&area_transaction_),
      area_updater(std::move(area_updater_)),
      watchdog(watchdog_),
      global_settings(&global_settings_),
      clock(seconds_from_now()),
      start_time(0) {
  push_stack_frame();
}

// The ping and report marks go back to 0 because they are compared with readings of the new clock.
void Resource_Manager::count_time_from(std::chrono::steady_clock::time_point start) {
  clock = seconds_since(start);
  start_time = 0;
  last_ping_time = 0;
  last_report_time = 0;
}

Resource_Manager::~Resource_Manager() {
  // Frames (outermost first) with all their sets, then the settings made
  // here with their output handler, then the area writer.
  for (auto& frame : runtime_stack) frame.reset();
  runtime_stack.clear();
  owned_settings.reset();
  area_updater.reset();
}

Transaction* Resource_Manager::area_transaction_for_reading() {
  // After a failed write the run is given up: nothing more is written.
  if (area_updater && !area_updater->failed()) area_updater->flush();
  return area_transaction;
}

// A set stored after every frame was popped lands in a new root frame, where readers would just
// see nothing.
Runtime_Stack_Frame& Resource_Manager::top_or_new() {
  if (runtime_stack.empty()) push_stack_frame();
  return *runtime_stack.back();
}

const Set* Resource_Manager::get_set(const std::string& name) const {
  return top() ? top()->get_set(name) : nullptr;
}

const Diff_Set* Resource_Manager::get_diff_set(const std::string& name) const {
  return top() ? top()->get_diff_set(name) : nullptr;
}

const std::string* Resource_Manager::get_value(const std::string& name,
                                               const std::string& key) const {
  return top() ? top()->get_value(name, key) : nullptr;
}

const Runtime_Stack_Frame::Key_Values* Resource_Manager::get_set_key_values(
    const std::string& name) const {
  return top() ? top()->get_set_key_values(name) : nullptr;
}

// The caller's set receives what the top frame itself held under the name, which is empty when it
// held nothing.
void Resource_Manager::swap_set(const std::string& name, Set& set) {
  sort(set);
  top_or_new().swap_set(name, set);
}

void Resource_Manager::swap_diff_set(const std::string& name, Diff_Set& diff_set) {
  top_or_new().swap_diff_set(name, diff_set);
}

void Resource_Manager::set_value(const std::string& name, const std::string& key,
                                 const std::string& value) {
  top_or_new().set_value(name, key, value);
}

void Resource_Manager::erase_set(const std::string& name) { top_or_new().erase_set(name); }

void Resource_Manager::clear_sets() {
  if (top()) top()->clear_sets();
}

void Resource_Manager::copy_outward(const std::string& from, const std::string& to) {
  if (top()) top()->copy_outward(from, to);
}

void Resource_Manager::move_outward(const std::string& from, const std::string& to) {
  if (top()) top()->move_outward(from, to);
}

bool Resource_Manager::union_inward(const std::string& from, const std::string& to) {
  return top() ? top()->union_inward(from, to) : false;
}

void Resource_Manager::substract_from_inward(const std::string& from, const std::string& to) {
  if (top()) top()->substract_from_inward(from, to);
}

void Resource_Manager::copy_inward(const std::string& from, const std::string& to) {
  if (top()) top()->copy_inward(from, to);
}

void Resource_Manager::move_all_inward() {
  if (top()) top()->move_all_inward();
}

void Resource_Manager::move_all_inward_except(const std::string& name) {
  if (top()) top()->move_all_inward_except(name);
}

void Resource_Manager::push_stack_frame() {
  // The current top becomes the parent, so the new frame inherits its timestamps and desired
  // action.
  runtime_stack.push_back(std::make_unique<Runtime_Stack_Frame>(top()));
}

void Resource_Manager::pop_stack_frame() {
  // Popping the last frame is allowed: getters then return defaults, and writers create a new root
  // frame.
  if (!runtime_stack.empty()) runtime_stack.pop_back();
}

void Resource_Manager::count_loop() {
  if (top()) ++top()->loop_count;
}

uint64_t Resource_Manager::get_desired_timestamp() const {
  return top() ? top()->desired_timestamp : Timestamp::NOW;
}

void Resource_Manager::set_desired_timestamp(uint64_t timestamp) {
  if (top()) top()->desired_timestamp = or_now(timestamp);
}

uint32_t Resource_Manager::get_desired_action() const {
  return top() ? top()->desired_action : uint32_t(no_diff);
}

uint64_t Resource_Manager::get_diff_from_timestamp() const {
  return top() ? top()->diff_from_timestamp : Timestamp::NOW;
}

uint64_t Resource_Manager::get_diff_to_timestamp() const {
  return top() ? top()->diff_to_timestamp : Timestamp::NOW;
}

void Resource_Manager::start_diff(uint64_t from_timestamp, uint64_t to_timestamp) {
  Runtime_Stack_Frame* frame = top();
  if (!frame) return;
  frame->desired_action = diff_from;
  // The left side reads at the from timestamp, with 0 meaning current data; start_diff(0, T) reads
  // NOW and records 0.
  frame->desired_timestamp = or_now(from_timestamp);
  frame->diff_from_timestamp = from_timestamp;
  frame->diff_to_timestamp = to_timestamp;
}

void Resource_Manager::switch_diff_rhs(bool augmented) {
  Runtime_Stack_Frame* frame = top();
  if (!frame) return;
  // Only the top frame's own sets, differences and values are cleared, so the right-hand side
  // still sees the enclosing frames' sets.
  frame->clear_sets();
  frame->desired_action = augmented ? diff_to_augmented : diff_to;
  frame->desired_timestamp = or_now(frame->diff_to_timestamp);
}

void Resource_Manager::switch_diff_show_from(const std::string& name) {
  Runtime_Stack_Frame* frame = top();
  if (!frame) return;
  frame->desired_action = show_from;
  frame->desired_timestamp = or_now(frame->diff_from_timestamp);
  // Replaces the named difference in the top frame by its from side as a plain set;
  // switch_diff_show_to does the same with the to side.
  show_diff_side(name, true);
}

void Resource_Manager::switch_diff_show_to(const std::string& name) {
  Runtime_Stack_Frame* frame = top();
  if (!frame) return;
  frame->desired_action = show_to;
  frame->desired_timestamp = or_now(frame->diff_to_timestamp);
  show_diff_side(name, false);
}

void Resource_Manager::show_diff_side(const std::string& name, bool from_side) {
  Runtime_Stack_Frame* frame = top();
  // Callers check top() first. The lookup climbs the parent chain, and a plain set of that name
  // shadows the difference, in which case nothing changes.
  const Diff_Set* diff_set = frame->get_diff_set(name);
  if (!diff_set) return;
  Set side = from_side ? diff_set->make_from_set() : diff_set->make_to_set();
  frame->swap_set(name, side);
}

void Resource_Manager::log_and_display_error(const std::string& message) {
  // Shown only when there is an error output, but logged to the database directory in every case.
  if (error_output) error_output->runtime_error(message);
  Logger(transaction.get_db_dir()).annotated_log(message);
}

void Resource_Manager::start_cpu_timer(uint32_t index) {
  // The vectors grow on demand, with new slots set to 0, so any index works.
  if (cpu_start_times.size() <= index) cpu_start_times.resize(index + 1, 0);
  cpu_start_times[index] = cpu_milliseconds();
}

void Resource_Manager::stop_cpu_timer(uint32_t index) {
  if (cpu_runtime.size() <= index) cpu_runtime.resize(index + 1, 0);
  // A stop without a start adds nothing, while pairs of calls add up; for example, a start at 1200
  // ms and a stop at 1500 ms adds 300.
  if (cpu_start_times.size() > index)
    cpu_runtime[index] += cpu_milliseconds() - cpu_start_times[index];
}
