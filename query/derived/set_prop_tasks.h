#ifndef TESSEL_QUERY_DERIVED_SET_PROP_TASKS_H
#define TESSEL_QUERY_DERIVED_SET_PROP_TASKS_H

// What one property of a derived element does during one execution of its
// statement: given the element under construction (and, for convert, the
// element it stems from), add a tag, set the id or set the geometry.

#include <memory>
#include <string>
#include <vector>

#include "query/eval_task.h"
#include "query/value_watch.h"
#include "storage/element_records.h"

class Set_Prop_Task {
 public:
  enum Mode { tag = 0, id = 1, geometry = 2, generic = 3 };

  virtual ~Set_Prop_Task() = default;

  // Without a source element (make). `id_set` tells whether an earlier
  // property has set the id already.
  virtual void process(Derived_Structure& result, bool& id_set) const = 0;

  // With the source element (convert); `declared` is the sorted list of
  // keys that the statement's tag properties set.
#define TESSEL_SET_PROP_PROCESS(Kind)                                                 \
  virtual void process(const Element_With_Context<Kind>& data,                       \
                       const std::vector<std::string>& declared, Derived_Structure& result, \
                       bool& id_set) const = 0;
  TESSEL_EACH_ELEMENT_KIND(TESSEL_SET_PROP_PROCESS)
#undef TESSEL_SET_PROP_PROCESS
};

// A tag with a fixed key, the id, or (generic without an input set) every
// key of the source element.
// The tags a task makes are held against the request's memory limit as
// they appear, with the watch's checks paced by them.
std::unique_ptr<Set_Prop_Task> make_plain_task(std::unique_ptr<Eval_Task> task, std::string key,
                                               Set_Prop_Task::Mode mode,
                                               const Value_Watch& watch);
std::unique_ptr<Set_Prop_Task> make_geometry_task(std::unique_ptr<Eval_Geometry_Task> task);
// Every key found in a named set, each with its own task (which may be
// null), in the given order.
std::unique_ptr<Set_Prop_Task> make_generic_task(
    std::vector<std::pair<std::string, std::unique_ptr<Eval_Task>>> keys,
    const Value_Watch& watch);

// A whole integer as strtoll reads it in base 0 over the whole text;
// negative values are kept in two's complement. Texts outside 64 bits do
// not count.
bool read_derived_id(const std::string& text, uint64_t& id);

#endif
