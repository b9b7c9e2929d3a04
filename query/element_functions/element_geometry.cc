/*
 * Implements the tasks behind five argument-less element functions: whether a way is closed, its
 * length, the latitude and longitude of its center, and the geometry itself. Each text task
 * chooses its value per element kind, through overloads or a compile-time test, and returns a
 * fixed placeholder where the kind or its geometry has no value. The registrations at namespace
 * scope make the evaluators known at program start.
 */
#include "query/element_functions/element_geometry.h"

#include <type_traits>

#include "elements/geometry_length.h"
#include "elements/simple_geometries.h"
#include "query/element_functions/element_task.h"
#include "query/evaluators/const_eval_task.h"
#include "query/number_to_text.h"

namespace {

// Only a way knows whether it is closed, from its node list alone.
class Is_Closed_Eval_Task : public Element_Eval_Task<Is_Closed_Eval_Task> {
 public:
  static constexpr const char* without_element = "";

  template <typename Kind>
  std::string value(const Element_With_Context<Kind>&, const std::string*) const {
    // Every kind other than a current or historic way answers "NaW".
    return "NaW";
  }
  std::string value(const Element_With_Context<Way_Skeleton>& data, const std::string*) const {
    return closed(data.element);
  }
  std::string value(const Element_With_Context<Attic<Way_Skeleton>>& data,
                    const std::string*) const {
    return closed(data.element);
  }

 private:
  static std::string closed(const Way_Skeleton* way) {
    if (!way || way->nds.empty())
      return "0";
    // Nodes [a, b, a] give "1" and [a, b] give "0"; a way of a single node also gives "1".
    return way->nds.front() == way->nds.back() ? "1" : "0";
  }
};

// Lengths belong to ways and relations; points, areas and derived elements
// have none, whatever geometry they carry.
class Length_Eval_Task : public Element_Eval_Task<Length_Eval_Task> {
 public:
  static constexpr const char* without_element = "";

  template <typename Kind>
  std::string value(const Element_With_Context<Kind>& data, const std::string*) const {
    // This is decided at compile time for each kind: for a node the test is false, and "0" is
    // returned without touching the geometry.
    constexpr bool has_length =
        std::is_same_v<Kind, Way_Skeleton> || std::is_same_v<Kind, Attic<Way_Skeleton>> ||
        std::is_same_v<Kind, Relation_Skeleton> || std::is_same_v<Kind, Attic<Relation_Skeleton>>;
    if (!has_length || !data.geometry)
      return "0";
    return fixed_to_string(length(*data.geometry), 3);
  }
};

template <bool latitude>
class Center_Eval_Task : public Element_Eval_Task<Center_Eval_Task<latitude>> {
 public:
  static constexpr const char* without_element = "";

  template <typename Kind>
  std::string value(const Element_With_Context<Kind>& data, const std::string*) const {
    // "NaN" marks both a missing geometry and one without a center; the template flag chooses
    // latitude or longitude, written with seven decimal places.
    if (!data.geometry || !data.geometry->has_center())
      return "NaN";
    return fixed_to_string(latitude ? data.geometry->center_lat() : data.geometry->center_lon(),
                           7);
  }
};

class Geometry_Geometry_Task : public Eval_Geometry_Task {
 public:
  // Without an element there is no geometry, which is shown by a null pointer.
  Opaque_Geometry* eval() const override { return nullptr; }
// The caller takes ownership of the returned object: a clone of the element's geometry, or a new
// Null_Geometry when the element has none.
#define TESSEL_ELEMENT_EVAL(Kind)                                                         \
  Opaque_Geometry* eval(const Element_With_Context<Kind>& data) const override {         \
    return data.geometry ? data.geometry->clone().release() : new Null_Geometry();        \
  }
  TESSEL_EACH_ELEMENT_KIND(TESSEL_ELEMENT_EVAL)
#undef TESSEL_ELEMENT_EVAL
};

const Element_Function_Registration<Evaluator_Is_Closed> is_closed_fn;
const Element_Function_Registration<Evaluator_Geometry> geometry_fn;
const Element_Function_Registration<Evaluator_Length> length_fn;
const Element_Function_Registration<Evaluator_Latitude> lat_fn;
const Element_Function_Registration<Evaluator_Longitude> lon_fn;

}  // namespace

TESSEL_STATELESS_TASK(Evaluator_Is_Closed, Is_Closed_Eval_Task)
TESSEL_STATELESS_TASK(Evaluator_Length, Length_Eval_Task)
TESSEL_STATELESS_TASK(Evaluator_Latitude, Center_Eval_Task<true>)
TESSEL_STATELESS_TASK(Evaluator_Longitude, Center_Eval_Task<false>)

std::unique_ptr<Eval_Task> Evaluator_Geometry::get_string_task(Prepare_Task_Context&,
                                                               const std::string*) {
  // As text, the geometry is only this fixed marker; its real value comes from the geometry task
  // below.
  return std::make_unique<Const_Eval_Task>("<Opaque_Geometry>");
}

std::unique_ptr<Eval_Geometry_Task> Evaluator_Geometry::get_geometry_task(Prepare_Task_Context&) {
  return std::make_unique<Geometry_Geometry_Task>();
}
