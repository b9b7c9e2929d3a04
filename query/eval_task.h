#ifndef TESSEL_QUERY_EVAL_TASK_H
#define TESSEL_QUERY_EVAL_TASK_H

// What an evaluator hands out at run time: a task that computes one value per
// element, per member of a way or relation, or once without an element. A
// task defines only the operations its value depends on; the others fall
// back: a member to its way or relation, an element to "no element".

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "elements/set_with_context.h"
#include "storage/opaque_geometry.h"

// Lists every element kind a task is asked for, in one order for all tasks.
#define TESSEL_EACH_ELEMENT_KIND(X)                                                    \
  X(Node_Skeleton)                                                                     \
  X(Attic<Node_Skeleton>) X(Way_Skeleton) X(Attic<Way_Skeleton>) X(Relation_Skeleton) \
  X(Attic<Relation_Skeleton>) X(Area_Skeleton) X(Derived_Structure)

// The element kinds whose members a task is asked for.
#define TESSEL_EACH_MEMBER_KIND(X) \
  X(Way_Skeleton) X(Attic<Way_Skeleton>) X(Relation_Skeleton) X(Attic<Relation_Skeleton>)

class Eval_Task {
 public:
  virtual ~Eval_Task() = default;

  // The value without an element; `key` is the tag key a convert statement
  // computes the value for, else null.
  virtual std::string eval(const std::string* key) const = 0;

#define TESSEL_ELEMENT_EVAL(Kind)                                                      \
  virtual std::string eval(const Element_With_Context<Kind>&, const std::string* key) \
      const {                                                                          \
    return eval(key);                                                                  \
  }
  TESSEL_EACH_ELEMENT_KIND(TESSEL_ELEMENT_EVAL)
#undef TESSEL_ELEMENT_EVAL

  // `pos` counts the way's node references or the relation's members from 0.
#define TESSEL_MEMBER_EVAL(Kind)                                                        \
  virtual std::string eval(unsigned int, const Element_With_Context<Kind>& data,       \
                           const std::string* key) const {                             \
    return eval(data, key);                                                            \
  }
  TESSEL_EACH_MEMBER_KIND(TESSEL_MEMBER_EVAL)
#undef TESSEL_MEMBER_EVAL
};

// Every geometry returned is new and belongs to the caller; null means none.
class Eval_Geometry_Task {
 public:
  virtual ~Eval_Geometry_Task() = default;
  virtual Opaque_Geometry* eval() const = 0;

#define TESSEL_ELEMENT_EVAL(Kind) \
  virtual Opaque_Geometry* eval(const Element_With_Context<Kind>&) const { return eval(); }
  TESSEL_EACH_ELEMENT_KIND(TESSEL_ELEMENT_EVAL)
#undef TESSEL_ELEMENT_EVAL
};

// A list of texts per element; every operation is the class's own.
class Eval_Container_Task {
 public:
  virtual ~Eval_Container_Task() = default;
  virtual std::vector<std::string> eval(const std::string* key) const = 0;

#define TESSEL_ELEMENT_EVAL(Kind)                                               \
  virtual std::vector<std::string> eval(const Element_With_Context<Kind>& data, \
                                        const std::string* key) const = 0;
  TESSEL_EACH_ELEMENT_KIND(TESSEL_ELEMENT_EVAL)
#undef TESSEL_ELEMENT_EVAL
};

// Accumulators of the set aggregators: one value per element in, one result
// out.
class Value_Aggregator {
 public:
  virtual void update_value(const std::string& value) = 0;
  virtual std::string get_value() = 0;
  // Bytes of the values the state keeps, for the memory limit.
  virtual uint64_t held_bytes() const { return 0; }
  virtual ~Value_Aggregator() = default;
};

class Geometry_Aggregator {
 public:
  // Takes over the geometry; null is allowed.
  virtual void consume_value(Opaque_Geometry* geometry) = 0;
  // Hands over what was collected (null when nothing) and keeps nothing.
  virtual Opaque_Geometry* move_value() = 0;
  virtual ~Geometry_Aggregator() = default;
};

// A task that computes the same way for every operation: it implements each
// of them by handing `Derived::evaluate` a callable that runs that operation,
// with the same arguments, on one of its operand tasks.
template <typename Derived>
class Uniform_Eval_Task : public Eval_Task {
 public:
  std::string eval(const std::string* key) const override {
    return self().evaluate([&](const Eval_Task& task) { return task.eval(key); });
  }
#define TESSEL_ELEMENT_EVAL(Kind)                                                       \
  std::string eval(const Element_With_Context<Kind>& data, const std::string* key)     \
      const override {                                                                  \
    return self().evaluate([&](const Eval_Task& task) { return task.eval(data, key); }); \
  }
  TESSEL_EACH_ELEMENT_KIND(TESSEL_ELEMENT_EVAL)
#undef TESSEL_ELEMENT_EVAL
#define TESSEL_MEMBER_EVAL(Kind)                                                   \
  std::string eval(unsigned int pos, const Element_With_Context<Kind>& data,      \
                   const std::string* key) const override {                       \
    return self().evaluate(                                                        \
        [&](const Eval_Task& task) { return task.eval(pos, data, key); });         \
  }
  TESSEL_EACH_MEMBER_KIND(TESSEL_MEMBER_EVAL)
#undef TESSEL_MEMBER_EVAL

 private:
  const Derived& self() const { return static_cast<const Derived&>(*this); }
};

template <typename Derived>
class Uniform_Eval_Geometry_Task : public Eval_Geometry_Task {
 public:
  // Geometry operands get no key: the key belongs to text values.
  Opaque_Geometry* eval() const override {
    return self().evaluate([&](const Eval_Geometry_Task& task) { return task.eval(); },
                           [&](const Eval_Task& task) { return task.eval(nullptr); });
  }
#define TESSEL_ELEMENT_EVAL(Kind)                                                      \
  Opaque_Geometry* eval(const Element_With_Context<Kind>& data) const override {      \
    return self().evaluate(                                                            \
        [&](const Eval_Geometry_Task& task) { return task.eval(data); },              \
        [&](const Eval_Task& task) { return task.eval(data, nullptr); });             \
  }
  TESSEL_EACH_ELEMENT_KIND(TESSEL_ELEMENT_EVAL)
#undef TESSEL_ELEMENT_EVAL

 private:
  const Derived& self() const { return static_cast<const Derived&>(*this); }
};

template <typename Derived>
class Uniform_Eval_Container_Task : public Eval_Container_Task {
 public:
  std::vector<std::string> eval(const std::string* key) const override {
    return self().evaluate([&](const Eval_Container_Task& task) { return task.eval(key); },
                           [&](const Eval_Task& task) { return task.eval(key); });
  }
#define TESSEL_ELEMENT_EVAL(Kind)                                                           \
  std::vector<std::string> eval(const Element_With_Context<Kind>& data,                    \
                                const std::string* key) const override {                   \
    return self().evaluate(                                                                 \
        [&](const Eval_Container_Task& task) { return task.eval(data, key); },             \
        [&](const Eval_Task& task) { return task.eval(data, key); });                      \
  }
  TESSEL_EACH_ELEMENT_KIND(TESSEL_ELEMENT_EVAL)
#undef TESSEL_ELEMENT_EVAL

 private:
  const Derived& self() const { return static_cast<const Derived&>(*this); }
};

#endif
