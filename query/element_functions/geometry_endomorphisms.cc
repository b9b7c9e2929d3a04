#include "query/element_functions/geometry_endomorphisms.h"

#include <memory>

#include "elements/compound_geometries.h"
#include "elements/geometry_hull.h"
#include "elements/geometry_size.h"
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
// been built from it. Its centre is the centre of its bounds, which it
// finds in one pass as cheap as the copy that made it.
Opaque_Geometry* Evaluator_Center::process(Opaque_Geometry* argument, const Value_Watch&) const {
  if (!argument)
    return nullptr;
  const std::unique_ptr<Opaque_Geometry> owned(argument);
  if (!owned->has_center())
    return new Null_Geometry();
  const double lat = owned->center_lat();
  return new Point_Geometry(lat, owned->center_lon());
}

namespace {

// The argument is held against the memory limit while the function walks
// it, and the walk checks the request's limits at the pace of its points.
template <typename Make>
Opaque_Geometry* paced(Opaque_Geometry* argument, const Value_Watch& watch, Make make) {
  if (!argument)
    return nullptr;
  const std::unique_ptr<Opaque_Geometry> owned(argument);
  const Held_Value held(watch, geometry_bytes(*owned));
  Paced_Work work(watch);
  return make(*owned, work).release();
}

}  // namespace

Opaque_Geometry* Evaluator_Trace::process(Opaque_Geometry* argument,
                                          const Value_Watch& watch) const {
  return paced(argument, watch, [](const Opaque_Geometry& geometry, Paced_Work& work) {
    return make_trace(geometry, work);
  });
}

Opaque_Geometry* Evaluator_Hull::process(Opaque_Geometry* argument,
                                         const Value_Watch& watch) const {
  return paced(argument, watch, [](const Opaque_Geometry& geometry, Paced_Work& work) {
    return make_hull(geometry, work);
  });
}
