#include "elements/compound_geometries.h"

#include "elements/geometry_bounds.h"
#include "elements/line_geometries.h"
#include "elements/simple_geometries.h"

namespace {

Geometry_List clone_all(const Geometry_List& components) {
  Geometry_List copies;
  copies.reserve(components.size());
  for (const auto& component : components) copies.push_back(component->clone());
  return copies;
}

// The per-member answers shared by both classes; members past the end
// answer false or 0.
const Opaque_Geometry* member_at(const Geometry_List& components, uint32_t member) {
  return member < components.size() ? components[member].get() : nullptr;
}

bool member_has_center(const Geometry_List& components, uint32_t member) {
  const Opaque_Geometry* geometry = member_at(components, member);
  return geometry && geometry->has_center();
}

double member_center_lat(const Geometry_List& components, uint32_t member) {
  const Opaque_Geometry* geometry = member_at(components, member);
  return geometry ? geometry->center_lat() : 0;
}

double member_center_lon(const Geometry_List& components, uint32_t member) {
  const Opaque_Geometry* geometry = member_at(components, member);
  return geometry ? geometry->center_lon() : 0;
}

uint32_t member_way_size(const Geometry_List& components, uint32_t member) {
  const Opaque_Geometry* geometry = member_at(components, member);
  return geometry ? geometry->way_size() : 0;
}

bool member_pos_is_valid(const Geometry_List& components, uint32_t member, uint32_t pos) {
  const Opaque_Geometry* geometry = member_at(components, member);
  return geometry && geometry->way_pos_is_valid(pos);
}

double member_pos_lat(const Geometry_List& components, uint32_t member, uint32_t pos) {
  const Opaque_Geometry* geometry = member_at(components, member);
  return geometry ? geometry->way_pos_lat(pos) : 0;
}

double member_pos_lon(const Geometry_List& components, uint32_t member, uint32_t pos) {
  const Opaque_Geometry* geometry = member_at(components, member);
  return geometry ? geometry->way_pos_lon(pos) : 0;
}

bool some_member_relevant(const Geometry_List& components, const Bbox_Double& bbox) {
  for (const auto& component : components) {
    if (component->relevant_to_bbox(bbox)) return true;
  }
  return false;
}

}  // namespace

void Compound_Geometry::add_component(std::unique_ptr<Opaque_Geometry> component) {
  bounds.discard();
  components.push_back(std::move(component));
}

std::unique_ptr<Opaque_Geometry> Compound_Geometry::clone() const {
  return std::make_unique<Compound_Geometry>(clone_all(components));
}

Geometry_List* Compound_Geometry::move_components() {
  // The caller may change the list, so the bounds cannot be trusted after.
  bounds.discard();
  return &components;
}

const Bbox_Double& Compound_Geometry::get_bounds() const {
  return bounds.get([this] { return calc_bounds(components); });
}

bool Compound_Geometry::relation_pos_is_valid(uint32_t member) const {
  return member_has_center(components, member);
}
double Compound_Geometry::relation_pos_lat(uint32_t member) const {
  return member_center_lat(components, member);
}
double Compound_Geometry::relation_pos_lon(uint32_t member) const {
  return member_center_lon(components, member);
}
uint32_t Compound_Geometry::relation_way_size(uint32_t member) const {
  return member_way_size(components, member);
}
bool Compound_Geometry::relation_pos_is_valid(uint32_t member, uint32_t pos) const {
  return member_pos_is_valid(components, member, pos);
}
double Compound_Geometry::relation_pos_lat(uint32_t member, uint32_t pos) const {
  return member_pos_lat(components, member, pos);
}
double Compound_Geometry::relation_pos_lon(uint32_t member, uint32_t pos) const {
  return member_pos_lon(components, member, pos);
}

bool Compound_Geometry::relevant_to_bbox(const Bbox_Double& bbox) const {
  return some_member_relevant(components, bbox);
}

Partial_Relation_Geometry::Partial_Relation_Geometry(Geometry_List source)
    : components(std::move(source)) {
  for (const auto& component : components) {
    if (dynamic_cast<const Point_Geometry*>(component.get())) has_coords = true;
    const auto* way = dynamic_cast<const Partial_Way_Geometry*>(component.get());
    if (way && way->has_center()) has_coords = true;
  }
}

void Partial_Relation_Geometry::add_placeholder() {
  components.push_back(std::make_unique<Null_Geometry>());
}

void Partial_Relation_Geometry::add_point(const Point_Double& point) {
  bounds.discard();
  if (point.lat < 100.0) {
    components.push_back(std::make_unique<Point_Geometry>(point.lat, point.lon));
    has_coords = true;
  } else {
    components.push_back(std::make_unique<Null_Geometry>());
  }
}

void Partial_Relation_Geometry::start_way() {
  components.push_back(std::make_unique<Partial_Way_Geometry>());
}

Partial_Way_Geometry* Partial_Relation_Geometry::last_way() {
  return components.empty() ? nullptr
                            : dynamic_cast<Partial_Way_Geometry*>(components.back().get());
}

void Partial_Relation_Geometry::add_way_point(const Point_Double& point) {
  bounds.discard();
  if (Partial_Way_Geometry* way = last_way()) {
    has_coords = true;
    way->add_point(point);
  }
}

void Partial_Relation_Geometry::add_way_placeholder() {
  if (Partial_Way_Geometry* way = last_way()) way->add_point(Point_Double{100.0, 200.0});
}

std::unique_ptr<Opaque_Geometry> Partial_Relation_Geometry::clone() const {
  return std::make_unique<Partial_Relation_Geometry>(clone_all(components));
}

Geometry_List* Partial_Relation_Geometry::move_components() {
  // The caller may change the list, so the bounds cannot be trusted after.
  bounds.discard();
  return &components;
}

const Bbox_Double& Partial_Relation_Geometry::get_bounds() const {
  return bounds.get([this] { return calc_bounds(components); });
}

bool Partial_Relation_Geometry::relation_pos_is_valid(uint32_t member) const {
  return member_has_center(components, member);
}
double Partial_Relation_Geometry::relation_pos_lat(uint32_t member) const {
  return member_center_lat(components, member);
}
double Partial_Relation_Geometry::relation_pos_lon(uint32_t member) const {
  return member_center_lon(components, member);
}
uint32_t Partial_Relation_Geometry::relation_way_size(uint32_t member) const {
  return member_way_size(components, member);
}
bool Partial_Relation_Geometry::relation_pos_is_valid(uint32_t member, uint32_t pos) const {
  return member_pos_is_valid(components, member, pos);
}
double Partial_Relation_Geometry::relation_pos_lat(uint32_t member, uint32_t pos) const {
  return member_pos_lat(components, member, pos);
}
double Partial_Relation_Geometry::relation_pos_lon(uint32_t member, uint32_t pos) const {
  return member_pos_lon(components, member, pos);
}

bool Partial_Relation_Geometry::relevant_to_bbox(const Bbox_Double& bbox) const {
  return some_member_relevant(components, bbox);
}
