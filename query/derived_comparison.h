#ifndef TESSEL_QUERY_DERIVED_COMPARISON_H
#define TESSEL_QUERY_DERIVED_COMPARISON_H

// Derived elements get their ids from a counter per run, so the two runs of
// a difference request can only be compared by content: centre, geometry
// and tags, where the tags "_previous" and "_next" do not count.

#include <cstdint>
#include <map>
#include <vector>

#include "query/value_watch.h"
#include "storage/element_records.h"
#include "storage/index_types.h"
#include "storage/opaque_geometry.h"

// A total order on geometries: negative when a sorts before b, 0 when equal.
int compare_geometry(const Opaque_Geometry& a, const Opaque_Geometry& b);
// The same, adding to `points` the number of points it compared.
int compare_geometry(const Opaque_Geometry& a, const Opaque_Geometry& b, uint64_t& points);

// Orders derived elements by content; equal handles have equal content.
struct Derived_Structure_Handle {
  explicit Derived_Structure_Handle(const Derived_Structure& element);

  const Derived_Structure* element;
  double center_lat;  // 100 when there is no centre
  double center_lon;

  bool operator<(const Derived_Structure_Handle& rhs) const;
  // As <, adding to `points` the number of points it compared.
  bool less(const Derived_Structure_Handle& rhs, uint64_t& points) const;
};

// Appends copies of the old elements without an equal among the new ones to
// `only_old`, and of the new elements without an equal among the old ones
// to `only_new`. Long geometries make every step long, so the work is paced
// by the points walked and the copies are held against the memory limit.
void compare_deriveds(const std::map<Uint31_Index, std::vector<Derived_Structure>>& old_side,
                      const std::map<Uint31_Index, std::vector<Derived_Structure>>& new_side,
                      std::vector<Derived_Structure>& only_old,
                      std::vector<Derived_Structure>& only_new, Paced_Work& work);

#endif
