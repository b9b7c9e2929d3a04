/*
 * Implements one frame of the runtime stack: named sets, difference sets and key-value maps, a
 * size per name, and a pointer to the parent frame. Lookups walk from a frame through its parents,
 * and the first frame that knows a name decides the answer. A plain set there shadows a difference
 * of the same name further out, and a difference shadows a plain set. The outward operations bring
 * sets from enclosing frames into this one, and the inward ones write into the parent. total_size
 * sums the recorded sizes over the whole chain.
 */
#include "query/runtime_stack_frame.h"

namespace {

// Works per container, so an element is only removed by a match of the same kind; for example, a
// current node never removes an attic node.
void substract_from_inward_sets(Set& target, const Set& subtrahend) {
  indexed_set_difference(target.nodes, subtrahend.nodes);
  indexed_set_difference(target.ways, subtrahend.ways);
  indexed_set_difference(target.relations, subtrahend.relations);
  indexed_set_difference(target.attic_nodes, subtrahend.attic_nodes);
  indexed_set_difference(target.attic_ways, subtrahend.attic_ways);
  indexed_set_difference(target.attic_relations, subtrahend.attic_relations);
  indexed_set_difference(target.areas, subtrahend.areas);
  indexed_set_difference(target.deriveds, subtrahend.deriveds);
}

}  // namespace

// Only the history and difference state is inherited. Sets stay in the parent and are reached by
// lookup, and the loop counters keep their defaults.
Runtime_Stack_Frame::Runtime_Stack_Frame(Runtime_Stack_Frame* parent_) : parent(parent_) {
  if (parent) {
    desired_timestamp = parent->desired_timestamp;
    desired_action = parent->desired_action;
    diff_from_timestamp = parent->diff_from_timestamp;
    diff_to_timestamp = parent->diff_to_timestamp;
  }
}

// If the top frame holds "a" as a difference and the parent holds "a" as a plain set, the result
// is null.
const Set* Runtime_Stack_Frame::get_set(const std::string& name) const {
  for (const Runtime_Stack_Frame* frame = this; frame; frame = frame->parent) {
    auto it = frame->sets.find(name);
    if (it != frame->sets.end()) return &it->second;
    if (frame->diff_sets.count(name)) return nullptr;
  }
  return nullptr;
}

const Diff_Set* Runtime_Stack_Frame::get_diff_set(const std::string& name) const {
  for (const Runtime_Stack_Frame* frame = this; frame; frame = frame->parent) {
    auto it = frame->diff_sets.find(name);
    if (it != frame->diff_sets.end()) return &it->second;
    if (frame->sets.count(name)) return nullptr;
  }
  return nullptr;
}

const Runtime_Stack_Frame::Key_Values* Runtime_Stack_Frame::get_set_key_values(
    const std::string& name) const {
  for (const Runtime_Stack_Frame* frame = this; frame; frame = frame->parent) {
    auto it = frame->key_values.find(name);
    if (it != frame->key_values.end()) return &it->second;
    // Values stop at a frame that redefines the name as a set or a difference without values, so
    // an outer set's values never attach to an inner set.
    if (frame->sets.count(name) || frame->diff_sets.count(name)) return nullptr;
  }
  return nullptr;
}

const std::string* Runtime_Stack_Frame::get_value(const std::string& name,
                                                  const std::string& key) const {
  const Key_Values* values = get_set_key_values(name);
  if (!values) return nullptr;
  auto it = values->find(key);
  return it == values->end() ? nullptr : &it->second;
}

void Runtime_Stack_Frame::swap_set(const std::string& name, Set& set) {
  // Values of the earlier contents would no longer match, so they are dropped before the new set
  // is counted.
  drop_diff_and_values(name);
  Set& stored = sets[name];
  stored.swap(set);
  size_per_set[name] = eval_set_with_values(stored);
}

void Runtime_Stack_Frame::swap_diff_set(const std::string& name, Diff_Set& diff_set) {
  sets.erase(name);
  key_values.erase(name);
  Diff_Set& stored = diff_sets[name];
  stored.swap(diff_set);
  // The set that held the name is gone; the difference counts instead.
  size_per_set[name] = stored.bytes();
}

void Runtime_Stack_Frame::set_value(const std::string& name, const std::string& key,
                                    const std::string& value) {
  key_values[name][key] = value;
}

void Runtime_Stack_Frame::erase_set(const std::string& name) {
  sets.erase(name);
  diff_sets.erase(name);
  key_values.erase(name);
  // Erasing affects this frame only, so later lookups fall through to an enclosing frame's set of
  // the same name, if there is one.
  size_per_set[name] = 0;
}

void Runtime_Stack_Frame::clear_sets() {
  sets.clear();
  diff_sets.clear();
  key_values.clear();
  size_per_set.clear();
}

Set* Runtime_Stack_Frame::find_set_from(Runtime_Stack_Frame* frame, const std::string& name) {
  for (; frame; frame = frame->parent) {
    auto it = frame->sets.find(name);
    if (it != frame->sets.end()) return &it->second;
    if (frame->diff_sets.count(name)) return nullptr;
  }
  return nullptr;
}

void Runtime_Stack_Frame::drop_diff_and_values(const std::string& name) {
  diff_sets.erase(name);
  key_values.erase(name);
}

void Runtime_Stack_Frame::copy_outward(const std::string& from, const std::string& to) {
  // The search starts at the parent, so a set named `from` in this frame is never the source; when
  // nothing is found, the target becomes empty with size 0.
  const Set* found = find_set_from(parent, from);
  Set& target = sets[to];
  if (found) {
    size_per_set[to] = eval_set_with_values(*found);
    target = *found;
  } else {
    size_per_set[to] = 0;
    target.clear();
  }
  drop_diff_and_values(to);
}

void Runtime_Stack_Frame::move_outward(const std::string& from, const std::string& to) {
  if (parent) {
    Runtime_Stack_Frame* stop = parent;
    // Stops at the nearest enclosing frame that holds `from` as a set or a difference, or at the
    // root.
    while (stop->parent && !stop->sets.count(from) && !stop->diff_sets.count(from))
      stop = stop->parent;
    // The size is read before the swap below, which resets the parent's count for `from` to that
    // of the cleared target.
    size_per_set[to] = stop->size_per_set[from];
    Set& target = sets[to];
    target.clear();
    // The direct parent gives up its set by swapping, while a farther frame is copied and keeps
    // its own.
    if (stop == parent)
      parent->swap_set(from, target);
    else
      target = stop->sets[from];
  }
  drop_diff_and_values(to);
}

bool Runtime_Stack_Frame::union_inward(const std::string& from, const std::string& to) {
  // The result tells whether any container gained elements. A missing source leaves the target as
  // it is, but the parent's difference and values under `to` are still dropped.
  if (!parent) return false;
  bool added = false;
  if (const Set* found = find_set_from(this, from)) {
    Set& target = parent->sets[to];
    added |= indexed_set_union(target.nodes, found->nodes);
    added |= indexed_set_union(target.ways, found->ways);
    added |= indexed_set_union(target.relations, found->relations);
    added |= indexed_set_union(target.attic_nodes, found->attic_nodes);
    added |= indexed_set_union(target.attic_ways, found->attic_ways);
    added |= indexed_set_union(target.attic_relations, found->attic_relations);
    added |= indexed_set_union(target.areas, found->areas);
    added |= indexed_set_union(target.deriveds, found->deriveds);
    parent->size_per_set[to] = eval_set_with_values(target);
  }
  parent->drop_diff_and_values(to);
  return added;
}

void Runtime_Stack_Frame::substract_from_inward(const std::string& from, const std::string& to) {
  if (!parent) return;
  // The lookup starts at this frame, so a set in this frame shadows one of the same name further
  // out.
  if (const Set* found = find_set_from(this, from)) {
    Set& target = parent->sets[to];
    substract_from_inward_sets(target, *found);
    parent->size_per_set[to] = eval_set_with_values(target);
  }
  parent->drop_diff_and_values(to);
}

void Runtime_Stack_Frame::copy_inward(const std::string& from, const std::string& to) {
  if (!parent) return;
  auto own = sets.find(from);
  // With no own set, `found` can resolve to the very set in the parent that is the target; in that
  // case the self-assignment is skipped.
  const Set* found = own != sets.end() ? &own->second : find_set_from(parent, from);
  Set& target = parent->sets[to];
  if (!found)
    target.clear();
  else if (found != &target)
    target = *found;
  // Counted at once: the set may stay in the enclosing frame as it is.
  parent->size_per_set[to] = eval_set_with_values(target);
  parent->drop_diff_and_values(to);
}

void Runtime_Stack_Frame::move_all_inward() {
  if (!parent) return;
  // Each set is swapped into the parent under the same name, so this frame keeps what the parent
  // held before, empty for names new to the parent.
  for (auto& entry : sets) parent->swap_set(entry.first, entry.second);
}

void Runtime_Stack_Frame::move_all_inward_except(const std::string& name) {
  if (!parent) return;
  for (auto& entry : sets)
    if (entry.first != name) parent->swap_set(entry.first, entry.second);
}

uint64_t Runtime_Stack_Frame::total_size() const {
  uint64_t total = 0;
  // A name defined in several frames is counted once per frame.
  for (const Runtime_Stack_Frame* frame = this; frame; frame = frame->parent)
    for (const auto& entry : frame->size_per_set) total += entry.second;
  return total;
}

std::vector<std::pair<uint32_t, uint32_t>> Runtime_Stack_Frame::stack_progress() const {
  std::vector<std::pair<uint32_t, uint32_t>> result;
  for (const Runtime_Stack_Frame* frame = this; frame; frame = frame->parent)
    result.emplace_back(frame->loop_count, frame->loop_size);
  // Collected innermost first and then reversed, so element 0 is the root's loop count and loop
  // size.
  return std::vector<std::pair<uint32_t, uint32_t>>(result.rbegin(), result.rend());
}

uint64_t Runtime_Stack_Frame::recorded_size(const std::string& name) const {
  // Returns 0 for a name that was never recorded, and also for an erased one.
  auto it = size_per_set.find(name);
  return it == size_per_set.end() ? 0 : it->second;
}
