/*
 * Implements geometries built from a list of component geometries. Component_List_Geometry answers
 * per-member position queries by delegating to the component at the member's position. It returns
 * false or 0 when that position is past the end of the list. Its bounds are computed on first
 * request and cached until a change discards them. Compound_Geometry appends finished components.
 * Partial_Relation_Geometry is built member by member, using Null_Geometry placeholders where a
 * member has no coordinates, and it tracks whether any coordinate was added.
 */
#include "elements/compound_geometries.h"

#include "elements/geometry_bounds.h"
#include "elements/line_geometries.h"
#include "elements/simple_geometries.h"

namespace {

// A member past the end yields null. For example, with 3 components, member 3 gives null.
const Opaque_Geometry* member_at(const Geometry_List& components, uint32_t member) {
  return member < components.size() ? components[member].get() : nullptr;
}

}  // namespace

Geometry_List* Component_List_Geometry::move_components() {
  // The caller may change the list, so the bounds cannot be trusted after.
  bounds.discard();
  return &components;
}

const Bbox_Double& Component_List_Geometry::get_bounds() const {
  // calc_bounds runs only when no cached value is held, and the result stays until a mutator
  // discards it.
  return bounds.get([this] { return calc_bounds(components); });
}

// This is a deep copy: each component is cloned, not shared.
Geometry_List Component_List_Geometry::clone_components() const {
  Geometry_List copies;
  copies.reserve(components.size());
  for (const auto& component : components) copies.push_back(component->clone());
  return copies;
}

bool Component_List_Geometry::relation_pos_is_valid(uint32_t member) const {
  const Opaque_Geometry* geometry = member_at(components, member);
  return geometry && geometry->has_center();
}

double Component_List_Geometry::relation_pos_lat(uint32_t member) const {
  const Opaque_Geometry* geometry = member_at(components, member);
  // A missing member gives 0, the same as a real latitude of 0; relation_pos_is_valid tells the
  // two apart.
  return geometry ? geometry->center_lat() : 0;
}

double Component_List_Geometry::relation_pos_lon(uint32_t member) const {
  const Opaque_Geometry* geometry = member_at(components, member);
  return geometry ? geometry->center_lon() : 0;
}

uint32_t Component_List_Geometry::relation_way_size(uint32_t member) const {
  const Opaque_Geometry* geometry = member_at(components, member);
  return geometry ? geometry->way_size() : 0;
}

bool Component_List_Geometry::relation_pos_is_valid(uint32_t member, uint32_t pos) const {
  const Opaque_Geometry* geometry = member_at(components, member);
  return geometry && geometry->way_pos_is_valid(pos);
}

double Component_List_Geometry::relation_pos_lat(uint32_t member, uint32_t pos) const {
  const Opaque_Geometry* geometry = member_at(components, member);
  return geometry ? geometry->way_pos_lat(pos) : 0;
}

double Component_List_Geometry::relation_pos_lon(uint32_t member, uint32_t pos) const {
  const Opaque_Geometry* geometry = member_at(components, member);
  return geometry ? geometry->way_pos_lon(pos) : 0;
}

// Returns true at the first relevant component; an empty list gives false.
bool Component_List_Geometry::relevant_to_bbox(const Bbox_Double& bbox) const {
  for (const auto& component : components) {
    if (component->relevant_to_bbox(bbox)) return true;
  }
  return false;
}

void Compound_Geometry::add_component(std::unique_ptr<Opaque_Geometry> component) {
  bounds.discard();
  components.push_back(std::move(component));
}

std::unique_ptr<Opaque_Geometry> Compound_Geometry::clone() const {
  return std::make_unique<Compound_Geometry>(clone_components());
}

// has_coords is recomputed from the given list: it is true if any component is a point, or a
// partial way that has a center.
Partial_Relation_Geometry::Partial_Relation_Geometry(Geometry_List source)
    : Component_List_Geometry(std::move(source)) {
  for (const auto& component : components) {
    if (dynamic_cast<const Point_Geometry*>(component.get())) has_coords = true;
    const auto* way = dynamic_cast<const Partial_Way_Geometry*>(component.get());
    if (way && way->has_center()) has_coords = true;
  }
}

// A placeholder keeps member numbering aligned, so member i still reaches the i-th component.
void Partial_Relation_Geometry::add_placeholder() {
  components.push_back(std::make_unique<Null_Geometry>());
}

void Partial_Relation_Geometry::add_point(const Point_Double& point) {
  bounds.discard();
  // Only a latitude below 100 counts as a coordinate; for example, lat 100.0 stores a
  // Null_Geometry.
  if (point.lat < 100.0) {
    components.push_back(std::make_unique<Point_Geometry>(point.lat, point.lon));
    has_coords = true;
  } else {
    components.push_back(std::make_unique<Null_Geometry>());
  }
}

// add_way_point and add_way_placeholder extend only the way started here.
void Partial_Relation_Geometry::start_way() {
  components.push_back(std::make_unique<Partial_Way_Geometry>());
}

// Returns null unless the last component is a partial way, so way points never land on a point or
// placeholder.
Partial_Way_Geometry* Partial_Relation_Geometry::last_way() {
  return components.empty() ? nullptr
                            : dynamic_cast<Partial_Way_Geometry*>(components.back().get());
}

void Partial_Relation_Geometry::add_way_point(const Point_Double& point) {
  bounds.discard();
  // Without a started way, the point is dropped and has_coords is left unchanged.
  if (Partial_Way_Geometry* way = last_way()) {
    has_coords = true;
    way->add_point(point);
  }
}

void Partial_Relation_Geometry::add_way_placeholder() {
  // Uses the same out-of-range sentinel as add_point; this neither sets has_coords nor discards
  // the bounds.
  if (Partial_Way_Geometry* way = last_way()) way->add_point(Point_Double{100.0, 200.0});
}

// The constructor recomputes has_coords from the cloned components.
std::unique_ptr<Opaque_Geometry> Partial_Relation_Geometry::clone() const {
  return std::make_unique<Partial_Relation_Geometry>(clone_components());
}
