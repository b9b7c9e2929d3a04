#include "query/element_functions/geometry_endomorphisms.h"

#include <memory>

#include "elements/compound_geometries.h"
#include "elements/geometry_hull.h"
#include "elements/geometry_trace.h"
#include "elements/simple_geometries.h"

namespace {

template <typename T>
using Geometry_Function_Registration =
    Evaluator_Registration<T, Unary_Function_Maker<T, Statement::geometry>>;

const Geometry_Function_Registration<Evaluator_Center> center_fn;
const Geometry_Function_Registration<Evaluator_Trace> trace_fn;
const Geometry_Function_Registration<Evaluator_Hull> hull_fn;

}  // namespace

// The argument was made for this call and is deleted when the result has
// been built from it.
Opaque_Geometry* Evaluator_Center::process(Opaque_Geometry* argument) const {
  if (!argument)
    return nullptr;
  const std::unique_ptr<Opaque_Geometry> owned(argument);
  if (!owned->has_center())
    return new Null_Geometry();
  const double lat = owned->center_lat();
  return new Point_Geometry(lat, owned->center_lon());
}

Opaque_Geometry* Evaluator_Trace::process(Opaque_Geometry* argument) const {
  if (!argument)
    return nullptr;
  const std::unique_ptr<Opaque_Geometry> owned(argument);
  return make_trace(*owned).release();
}

Opaque_Geometry* Evaluator_Hull::process(Opaque_Geometry* argument) const {
  if (!argument)
    return nullptr;
  const std::unique_ptr<Opaque_Geometry> owned(argument);
  return make_hull(*owned).release();
}
