/*
 * Orders derived elements by content and uses that order to find the elements present in only one
 * of two runs. compare_geometry gives a three-way order on geometries by centre, components, line
 * and multiline geometry. Derived_Structure_Handle caches an element's centre and adds its tags as
 * the last criterion. compare_deriveds sorts handles for both sides and merges them, copying
 * unmatched elements out, while each step reports its elements, bytes and compared points to the
 * Paced_Work. Handles point into the input maps, which must outlive them.
 */
#include "query/derived_comparison.h"

#include <algorithm>
#include <string>
#include <utility>

#include "elements/set.h"

namespace {

// No valid latitude reaches 100, so a cached latitude below it marks a real centre.
constexpr double NO_CENTER = 100;

// With a NaN both tests fail and the values count as equal.
int compare_doubles(double a, double b) { return a < b ? -1 : (b < a ? 1 : 0); }

int compare_points(const Point_Double& a, const Point_Double& b) {
  const int by_lat = compare_doubles(a.lat, b.lat);
  return by_lat ? by_lat : compare_doubles(a.lon, b.lon);
}

// A shorter line sorts first without counting any points. Otherwise `points` grows by the points
// walked up to the first difference, e.g. 2 for lines differing at their second point, or by the
// whole length when the lines are equal.
int compare_lines(const std::vector<Point_Double>& a, const std::vector<Point_Double>& b,
                  uint64_t& points) {
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  for (size_t i = 0; i < a.size(); ++i) {
    if (const int result = compare_points(a[i], b[i])) {
      points += i + 1;
      return result;
    }
  }
  points += a.size();
  return 0;
}

// Whichever has the property sorts first; 0 when both or neither have it.
int presence(bool a, bool b) { return a == b ? 0 : (a ? -1 : 1); }

bool skipped_key(const std::string& key) { return key == "_previous" || key == "_next"; }

// The lists are compared in their stored order, pair by pair; where pairs differ, a pair with a
// skipped key is stepped over instead of deciding. E.g. a = {(_next, x), (k, v)} and b = {(k, v)}
// are equal either way round.
bool tags_less(const std::vector<std::pair<std::string, std::string>>& a,
               const std::vector<std::pair<std::string, std::string>>& b) {
  auto it_a = a.begin();
  auto it_b = b.begin();
  while (it_a != a.end() && it_b != b.end()) {
    if (*it_a == *it_b) {
      ++it_a;
      ++it_b;
    } else if (skipped_key(it_a->first)) {
      ++it_a;
    } else if (skipped_key(it_b->first)) {
      ++it_b;
    } else {
      return *it_a < *it_b;
    }
  }
  // Leftover pairs on a alone never make a less; leftovers on b make a less only if one of them
  // has a key that counts.
  if (it_a != a.end()) return false;
  return std::any_of(it_b, b.end(), [](const auto& tag) { return !skipped_key(tag.first); });
}

// A handle finds the centre of its element's geometry, which walks every
// point, and two handles of equal long geometries compare all their points:
// the work is counted by the points walked.
std::vector<Derived_Structure_Handle> sorted_handles(
    const std::map<Uint31_Index, std::vector<Derived_Structure>>& elements, Paced_Work& work) {
  std::vector<Derived_Structure_Handle> handles;
  for (const auto& entry : elements) {
    for (const Derived_Structure& element : entry.second) {
      // One unit per element, weighed by its estimated size.
      work.done(1, eval_derived(element));
      handles.emplace_back(element);
    }
  }
  std::sort(handles.begin(), handles.end(),
            [&work](const Derived_Structure_Handle& a, const Derived_Structure_Handle& b) {
              uint64_t points = 0;
              const bool less = a.less(b, points);
              // The points one comparison walked are reported as bytes of Point_Double.
              work.done(1, points * sizeof(Point_Double));
              return less;
            });
  return handles;
}

// Copies an element into one side of the difference, its memory checked
// before it is taken and held while the comparison goes on.
void copy_into(const Derived_Structure& element, std::vector<Derived_Structure>& side,
               Paced_Work& work) {
  const uint64_t bytes = eval_derived(element);
  // Only values of at least small_value are checked before the copy; smaller ones are not checked
  // before it.
  if (bytes >= Value_Watch::small_value) work.check(bytes);
  side.push_back(element);
  work.keep(bytes);
  work.done(1, bytes);
}

}  // namespace

int compare_geometry(const Opaque_Geometry& a, const Opaque_Geometry& b) {
  uint64_t points = 0;
  return compare_geometry(a, b, points);
}

int compare_geometry(const Opaque_Geometry& a, const Opaque_Geometry& b, uint64_t& points) {
  // An element with a centre sorts before one without; equal centres fall through to the
  // structure.
  if (const int result = presence(a.has_center(), b.has_center())) return result;
  if (a.has_center()) {
    if (const int result = compare_points({a.center_lat(), a.center_lon()},
                                          {b.center_lat(), b.center_lon()}))
      return result;
  }
  if (a.has_components() || b.has_components()) {
    // A geometry without components sorts first.
    if (const int result = presence(!a.has_components(), !b.has_components())) return result;
    const auto& components_a = *a.get_components();
    const auto& components_b = *b.get_components();
    if (components_a.size() != components_b.size())
      return components_a.size() < components_b.size() ? -1 : 1;
    for (size_t i = 0; i < components_a.size(); ++i)
      if (const int result = compare_geometry(*components_a[i], *components_b[i], points))
        return result;
    return 0;
  }
  // Line geometry is compared only when neither side has components; a geometry with line geometry
  // sorts first.
  if (const int result = presence(a.has_line_geometry(), b.has_line_geometry())) return result;
  if (a.has_line_geometry())
    return compare_lines(*a.get_line_geometry(), *b.get_line_geometry(), points);
  if (const int result = presence(a.has_multiline_geometry(), b.has_multiline_geometry()))
    return result;
  // Geometries with equal centres and with no components, line or multiline geometry on either
  // side compare equal.
  if (!a.has_multiline_geometry()) return 0;
  const auto& lines_a = *a.get_multiline_geometry();
  const auto& lines_b = *b.get_multiline_geometry();
  if (lines_a.size() != lines_b.size()) return lines_a.size() < lines_b.size() ? -1 : 1;
  for (size_t i = 0; i < lines_a.size(); ++i)
    if (const int result = compare_lines(lines_a[i], lines_b[i], points)) return result;
  return 0;
}

Derived_Structure_Handle::Derived_Structure_Handle(const Derived_Structure& element_)
    : element(&element_), center_lat(NO_CENTER), center_lon(0) {
  // A missing geometry, or one without a centre, leaves center_lat at NO_CENTER.
  if (element->geometry && element->geometry->has_center()) {
    center_lat = element->geometry->center_lat();
    center_lon = element->geometry->center_lon();
  }
}

bool Derived_Structure_Handle::operator<(const Derived_Structure_Handle& rhs) const {
  uint64_t points = 0;
  return less(rhs, points);
}

bool Derived_Structure_Handle::less(const Derived_Structure_Handle& rhs, uint64_t& points) const {
  // Elements with a centre sort first, then by latitude and longitude, read from the cached values
  // rather than from the geometry.
  const bool has_center = center_lat < NO_CENTER;
  const bool rhs_has_center = rhs.center_lat < NO_CENTER;
  if (has_center != rhs_has_center) return has_center;
  if (has_center) {
    if (center_lat != rhs.center_lat) return center_lat < rhs.center_lat;
    if (center_lon != rhs.center_lon) return center_lon < rhs.center_lon;
  }
  const Opaque_Geometry* geometry = element->geometry.get();
  const Opaque_Geometry* rhs_geometry = rhs.element->geometry.get();
  // An element with geometry sorts before one without; compare_geometry then compares the centres
  // once more before the rest of the structure.
  if (!geometry != !rhs_geometry) return geometry != nullptr;
  if (geometry) {
    const int by_geometry = compare_geometry(*geometry, *rhs_geometry, points);
    if (by_geometry) return by_geometry < 0;
  }
  return tags_less(element->tags, rhs.element->tags);
}

void compare_deriveds(const std::map<Uint31_Index, std::vector<Derived_Structure>>& old_side,
                      const std::map<Uint31_Index, std::vector<Derived_Structure>>& new_side,
                      std::vector<Derived_Structure>& only_old,
                      std::vector<Derived_Structure>& only_new, Paced_Work& work) {
  const auto old_handles = sorted_handles(old_side, work);
  const auto new_handles = sorted_handles(new_side, work);
  auto old_it = old_handles.begin();
  auto new_it = new_handles.begin();
  // Both lists are sorted by the same order, so a merge walk matches equal elements. Each match
  // consumes one element from each side: two equal old elements against one equal new one leave
  // one copy in only_old.
  while (old_it != old_handles.end() && new_it != new_handles.end()) {
    uint64_t points = 0;
    if (old_it->less(*new_it, points)) {
      copy_into(*old_it->element, only_old, work);
      ++old_it;
    } else if (new_it->less(*old_it, points)) {
      copy_into(*new_it->element, only_new, work);
      ++new_it;
    } else {
      ++old_it;
      ++new_it;
    }
    // The points walked by both less calls of this step are counted together.
    work.done(1, points * sizeof(Point_Double));
  }
  // Whatever remains on either side has no equal on the other.
  for (; old_it != old_handles.end(); ++old_it) copy_into(*old_it->element, only_old, work);
  for (; new_it != new_handles.end(); ++new_it) copy_into(*new_it->element, only_new, work);
}
