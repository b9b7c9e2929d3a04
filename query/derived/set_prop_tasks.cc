/*
 * Turns the evaluators of one derived statement into Set_Prop_Task objects: a plain task for one
 * tag, the id or (generic) every undeclared key of the source, a geometry task, and a generic task
 * for a given list of keys. Per_Kind_Task turns every per-kind virtual process overload into a
 * call of one member template, so each task writes its per-element logic once. Tasks only append
 * to result.tags or overwrite id and geometry. The shared id_set flag lets the first property that
 * yields a readable id win.
 */
#include "query/derived/set_prop_tasks.h"

#include <algorithm>
#include <cerrno>

#include "query/derived_ids.h"
#include "query/value_rules.h"

bool read_derived_id(const std::string& text, uint64_t& id) {
  int64_t value = 0;
  // errno is cleared first so that an ERANGE left by an earlier call is not taken as this text's
  // overflow.
  errno = 0;
  if (!read_integer(text, value) || errno == ERANGE)
    return false;
  // Through the cast a negative value such as -1 becomes 18446744073709551615.
  id = static_cast<uint64_t>(value);
  return true;
}

namespace {

// Implements the eight per-kind operations through one template of the
// derived class, `process_element`.
template <typename Derived>
class Per_Kind_Task : public Set_Prop_Task {
 public:
  using Set_Prop_Task::process;
// Each expansion forwards one element kind to Derived::process_element through a static_cast, so
// reaching the template costs no second virtual call.
#define TESSEL_SET_PROP_PROCESS(Kind)                                                     \
  void process(const Element_With_Context<Kind>& data, const std::vector<std::string>& declared, \
               Derived_Structure& result, bool& id_set) const override {                 \
    static_cast<const Derived&>(*this).process_element(data, declared, result, id_set);  \
  }
  TESSEL_EACH_ELEMENT_KIND(TESSEL_SET_PROP_PROCESS)
#undef TESSEL_SET_PROP_PROCESS
};

// The using declaration keeps the base's process overloads visible, which declaring process here
// would otherwise hide.
class Plain_Task : public Per_Kind_Task<Plain_Task> {
 public:
  using Per_Kind_Task<Plain_Task>::process;
  Plain_Task(std::unique_ptr<Eval_Task> task, std::string key, Mode mode,
             const Value_Watch& watch)
      : task_(std::move(task)), key_(std::move(key)), mode_(mode), watch_(watch) {}

  // Without a source element only tag and id modes yield anything; generic and geometry modes add
  // nothing here.
  void process(Derived_Structure& result, bool& id_set) const override {
    if (!task_)
      return;
    if (mode_ == tag)
      result.tags.emplace_back(key_, task_->eval(nullptr));
    else if (mode_ == id)
      take_id(task_->eval(nullptr), result, id_set);
  }

  template <typename Element>
  void process_element(const Element_With_Context<Element>& data,
                       const std::vector<std::string>& declared, Derived_Structure& result,
                       bool& id_set) const {
    if (!task_)
      return;
    if (mode_ == tag) {
      result.tags.emplace_back(key_, task_->eval(data, &key_));
    } else if (mode_ == id) {
      // A property is not evaluated at all once an earlier one has set the id.
      if (!id_set)
        take_id(task_->eval(data, nullptr), result, id_set);
    } else if (mode_ == generic && data.tags) {
      // Keys are sorted and deduplicated so that a key found twice among the source tags yields
      // one tag, and any key in the sorted declared list is left to its own tag property: source
      // keys b, a, b with declared {a} give the single tag b.
      std::vector<std::string> keys;
      for (const auto& tag : *data.tags)
        keys.push_back(tag.first);
      std::sort(keys.begin(), keys.end());
      keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
      // The holder starts at the current tag count, so tags appended by earlier properties are not
      // counted again by it.
      Derived_Tags_Held held(watch_, result.tags.size());
      for (const std::string& key : keys) {
        if (!std::binary_search(declared.begin(), declared.end(), key)) {
          result.tags.emplace_back(key, task_->eval(data, &key));
          held.made(result);
        }
      }
    }
  }

 private:
  // A value that does not read as an id leaves id_set false, so a later property may still set the
  // id.
  static void take_id(const std::string& value, Derived_Structure& result, bool& id_set) {
    if (id_set)
      return;
    uint64_t id = 0;
    if (read_derived_id(value, id)) {
      result.id = Uint64(id);
      id_set = true;
    }
  }

  std::unique_ptr<Eval_Task> task_;
  std::string key_;
  Mode mode_;
  Value_Watch watch_;
};

class Geometry_Task : public Per_Kind_Task<Geometry_Task> {
 public:
  using Per_Kind_Task<Geometry_Task>::process;
  explicit Geometry_Task(std::unique_ptr<Eval_Geometry_Task> task) : task_(std::move(task)) {}

  // The evaluated geometry replaces any geometry an earlier property set.
  void process(Derived_Structure& result, bool&) const override {
    if (task_)
      result.geometry.reset(task_->eval());
  }
  template <typename Element>
  void process_element(const Element_With_Context<Element>& data,
                       const std::vector<std::string>&, Derived_Structure& result,
                       bool&) const {
    if (task_)
      result.geometry.reset(task_->eval(data));
  }

 private:
  std::unique_ptr<Eval_Geometry_Task> task_;
};

class Generic_Task : public Per_Kind_Task<Generic_Task> {
 public:
  using Per_Kind_Task<Generic_Task>::process;
  Generic_Task(std::vector<std::pair<std::string, std::unique_ptr<Eval_Task>>> keys,
               const Value_Watch& watch)
      : keys_(std::move(keys)), watch_(watch) {}

  void process(Derived_Structure& result, bool&) const override {
    Derived_Tags_Held held(watch_, result.tags.size());
    for (const auto& [key, task] : keys_) {
      // A key with a null task still gets a tag, with an empty value.
      result.tags.emplace_back(key, task ? task->eval(&key) : std::string());
      held.made(result);
    }
  }
  template <typename Element>
  void process_element(const Element_With_Context<Element>& data,
                       const std::vector<std::string>&, Derived_Structure& result,
                       bool&) const {
    Derived_Tags_Held held(watch_, result.tags.size());
    for (const auto& [key, task] : keys_) {
      result.tags.emplace_back(key, task ? task->eval(data, &key) : std::string());
      held.made(result);
    }
  }

 private:
  std::vector<std::pair<std::string, std::unique_ptr<Eval_Task>>> keys_;
  Value_Watch watch_;
};

}  // namespace

std::unique_ptr<Set_Prop_Task> make_plain_task(std::unique_ptr<Eval_Task> task, std::string key,
                                               Set_Prop_Task::Mode mode,
                                               const Value_Watch& watch) {
  return std::make_unique<Plain_Task>(std::move(task), std::move(key), mode, watch);
}

std::unique_ptr<Set_Prop_Task> make_geometry_task(std::unique_ptr<Eval_Geometry_Task> task) {
  return std::make_unique<Geometry_Task>(std::move(task));
}

std::unique_ptr<Set_Prop_Task> make_generic_task(
    std::vector<std::pair<std::string, std::unique_ptr<Eval_Task>>> keys,
    const Value_Watch& watch) {
  return std::make_unique<Generic_Task>(std::move(keys), watch);
}
