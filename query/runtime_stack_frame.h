#ifndef TESSEL_QUERY_RUNTIME_STACK_FRAME_H
#define TESSEL_QUERY_RUNTIME_STACK_FRAME_H

// One frame of the stack of named results of a request. Block statements
// push a frame for their body and hand its results to the enclosing frame
// with the transfers below before the frame is popped. Only the resource
// manager reaches frames.

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "query/diff_set.h"
#include "elements/set.h"
#include "storage/timestamp.h"

// Which side of a difference request the statements of a frame compute.
enum Diff_Action : uint32_t {
  no_diff = 0,
  diff_from = 1,
  diff_to = 2,
  diff_to_augmented = 3,
  show_from = 4,
  show_to = 5,
};

class Runtime_Stack_Frame {
 public:
  using Key_Values = std::map<std::string, std::string>;

  // A frame on top of `parent` inherits its history and difference state;
  // an outermost frame starts with the current data and no difference.
  explicit Runtime_Stack_Frame(Runtime_Stack_Frame* parent);
  Runtime_Stack_Frame(const Runtime_Stack_Frame&) = delete;
  Runtime_Stack_Frame& operator=(const Runtime_Stack_Frame&) = delete;

  // Look-ups walk outward. A difference set hides a set of the same name in
  // enclosing frames and vice versa.
  const Set* get_set(const std::string& name) const;
  const Diff_Set* get_diff_set(const std::string& name) const;
  const Key_Values* get_set_key_values(const std::string& name) const;
  const std::string* get_value(const std::string& name, const std::string& key) const;

  // The caller receives the previous content of the name.
  void swap_set(const std::string& name, Set& set);
  void swap_diff_set(const std::string& name, Diff_Set& diff_set);
  void set_value(const std::string& name, const std::string& key, const std::string& value);
  void erase_set(const std::string& name);
  void clear_sets();

  // From the enclosing frames into this frame.
  void copy_outward(const std::string& from, const std::string& to);
  void move_outward(const std::string& from, const std::string& to);

  // From this frame into the enclosing frame; a frame without parent does
  // nothing (union answers false).
  bool union_inward(const std::string& from, const std::string& to);
  void substract_from_inward(const std::string& from, const std::string& to);
  void copy_inward(const std::string& from, const std::string& to);
  void move_all_inward();
  void move_all_inward_except(const std::string& name);

  // Recorded sizes of this frame and all enclosing frames.
  uint64_t total_size() const;
  // (loop count, loop size) per frame, the outermost first.
  std::vector<std::pair<uint32_t, uint32_t>> stack_progress() const;

  Runtime_Stack_Frame* get_parent() const { return parent; }
  uint64_t recorded_size(const std::string& name) const;

  uint32_t loop_count = 0;
  uint32_t loop_size = 0;
  uint64_t desired_timestamp = Timestamp::NOW;
  uint32_t desired_action = no_diff;
  uint64_t diff_from_timestamp = Timestamp::NOW;
  uint64_t diff_to_timestamp = Timestamp::NOW;

 private:
  // The nearest set of the name from `frame` outward, or null when a
  // difference set of the name comes first or nothing holds it.
  static Set* find_set_from(Runtime_Stack_Frame* frame, const std::string& name);
  void drop_diff_and_values(const std::string& name);

  Runtime_Stack_Frame* parent;
  std::map<std::string, Set> sets;
  std::map<std::string, Diff_Set> diff_sets;
  std::map<std::string, Key_Values> key_values;
  std::map<std::string, uint64_t> size_per_set;
};

#endif
