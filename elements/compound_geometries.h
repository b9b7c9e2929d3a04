#ifndef TESSEL_ELEMENTS_COMPOUND_GEOMETRIES_H
#define TESSEL_ELEMENTS_COMPOUND_GEOMETRIES_H

// Geometries made of other geometries: a free list of components, and a
// relation's members in member order with missing positions kept in place.

#include <memory>
#include <vector>

#include "elements/bounds_cache.h"
#include "storage/opaque_geometry.h"

class Partial_Way_Geometry;

using Geometry_List = std::vector<std::unique_ptr<Opaque_Geometry>>;

// What both kinds share: the owned component list with its cached bounds,
// the answers about single members (a member past the end answers false or
// 0) and relevance through any member.
class Component_List_Geometry : public Opaque_Geometry {
 public:
  bool has_components() const override { return true; }
  const Geometry_List* get_components() const override { return &components; }
  Geometry_List* move_components() override;

  bool has_faithful_relation_geometry() const override { return true; }
  bool relation_pos_is_valid(uint32_t member) const override;
  double relation_pos_lat(uint32_t member) const override;
  double relation_pos_lon(uint32_t member) const override;
  uint32_t relation_way_size(uint32_t member) const override;
  bool relation_pos_is_valid(uint32_t member, uint32_t pos) const override;
  double relation_pos_lat(uint32_t member, uint32_t pos) const override;
  double relation_pos_lon(uint32_t member, uint32_t pos) const override;

  bool relevant_to_bbox(const Bbox_Double& bbox) const override;

 protected:
  Component_List_Geometry() = default;
  // Takes over the components; none may be null.
  explicit Component_List_Geometry(Geometry_List components)
      : components(std::move(components)) {}

  const Bbox_Double& get_bounds() const;
  Geometry_List clone_components() const;

  Geometry_List components;
  Bounds_Cache bounds;
};

class Compound_Geometry : public Component_List_Geometry {
 public:
  Compound_Geometry() = default;
  explicit Compound_Geometry(Geometry_List components)
      : Component_List_Geometry(std::move(components)) {}

  void add_component(std::unique_ptr<Opaque_Geometry> component);

  std::unique_ptr<Opaque_Geometry> clone() const override;

  bool has_center() const override { return get_bounds().valid(); }
  double center_lat() const override { return get_bounds().center_lat(); }
  double center_lon() const override { return get_bounds().center_lon(); }
  bool has_bbox() const override { return get_bounds().valid(); }
  double south() const override { return get_bounds().south; }
  double north() const override { return get_bounds().north; }
  double west() const override { return get_bounds().west; }
  double east() const override { return get_bounds().east; }
};

// One component per relation member: a Point_Geometry, a Null_Geometry for
// a member without position, or a Partial_Way_Geometry.
class Partial_Relation_Geometry : public Component_List_Geometry {
 public:
  Partial_Relation_Geometry() = default;
  explicit Partial_Relation_Geometry(Geometry_List components);

  void add_placeholder();
  void add_point(const Point_Double& point);
  void start_way();
  // Both act on the way last started; without one they do nothing.
  void add_way_point(const Point_Double& point);
  void add_way_placeholder();

  std::unique_ptr<Opaque_Geometry> clone() const override;

  bool has_center() const override { return has_coords && get_bounds().valid(); }
  double center_lat() const override { return has_coords ? get_bounds().center_lat() : 0; }
  double center_lon() const override { return has_coords ? get_bounds().center_lon() : 0; }
  bool has_bbox() const override { return has_coords && get_bounds().valid(); }
  double south() const override { return has_coords ? get_bounds().south : 0; }
  double north() const override { return has_coords ? get_bounds().north : 0; }
  double west() const override { return has_coords ? get_bounds().west : 0; }
  double east() const override { return has_coords ? get_bounds().east : 0; }

 private:
  Partial_Way_Geometry* last_way();

  bool has_coords = false;
};

#endif
