/*
 * Turns stored quad coordinates into geometries. The free functions map positions one to one and
 * keep missing ones as placeholders. Geometry_From_Quad_Coords picks full geometry, bounds or
 * centre by the print mode bits. Each member method clears the geometry it made last, builds the
 * new one and hands it to keep(), which owns it until the next call. Bounds and centres come from
 * stored_bounds(), which ignores missing positions.
 */
#include "elements/geometry_from_quad_coords.h"

#include <algorithm>
#include <optional>

#include "elements/geometry_classes.h"
#include "elements/missing_position.h"
#include "elements/relation_geometry_store.h"
#include "elements/stored_position.h"
#include "elements/way_geometry_store.h"

namespace {

// Added for each missing position of a partial way so that the way keeps one entry per position;
// its latitude of 100 lies outside -90..90.
const Point_Double kPlaceholder{100.0, 200.0};

bool has_missing(const std::vector<Quad_Coord>& positions) {
  return std::any_of(positions.begin(), positions.end(), is_missing_position);
}

std::vector<Point_Double> decode_all(const std::vector<Quad_Coord>& positions) {
  std::vector<Point_Double> points;
  points.reserve(positions.size());
  for (const Quad_Coord& coord : positions) points.push_back(decode_position(coord));
  return points;
}

// Bounds of the positions that are not missing; none when there are none.
// A span of 180 degrees or more is taken to cross the antimeridian: the
// box then runs from the westmost non-negative to the eastmost negative
// longitude, or round the whole Earth when one of the two sides is empty.
std::optional<Bbox_Double> stored_bounds(const std::vector<std::vector<Quad_Coord>>& lists) {
  // Fields are south, west, north, east: the start leaves north below south until a position is
  // seen.
  Bbox_Double box{100.0, 200.0, -100.0, -200.0};
  for (const auto& list : lists)
    for (const Quad_Coord& coord : list) {
      if (is_missing_position(coord)) continue;
      const Point_Double point = decode_position(coord);
      box.south = std::min(box.south, point.lat);
      box.north = std::max(box.north, point.lat);
      box.west = std::min(box.west, point.lon);
      box.east = std::max(box.east, point.lon);
    }
  if (box.north < box.south) return std::nullopt;
  // Example: longitudes 170 and -170 span 340 degrees, so the second pass gives west 170 and east
  // -170.
  if (box.east - box.west < 180.0) return box;

  double west = 200.0;
  double east = -200.0;
  for (const auto& list : lists)
    for (const Quad_Coord& coord : list) {
      if (is_missing_position(coord)) continue;
      const double lon = decode_position(coord).lon;
      if (lon >= 0.0)
        west = std::min(west, lon);
      else
        east = std::max(east, lon);
    }
  if (west > 180.0 || east < -180.0) {
    box.west = -180.0;
    box.east = 180.0;
  } else {
    box.west = west;
    box.east = east;
  }
  return box;
}

std::unique_ptr<Opaque_Geometry> bounds_or_center(
    const std::vector<std::vector<Quad_Coord>>& lists, uint32_t mode) {
  const std::optional<Bbox_Double> box = stored_bounds(lists);
  // When no position is left once missing ones are dropped, the result is a Null_Geometry even if
  // bounds or centre were asked for; BOUNDS wins when both bits are set.
  if (!box) return std::make_unique<Null_Geometry>();
  if (mode & Geometry_Print_Mode::BOUNDS)
    return std::make_unique<Bbox_Geometry>(box->south, box->west, box->north, box->east);
  return std::make_unique<Point_Geometry>(box->center_lat(), box->center_lon());
}

bool wants_bounds_or_center(uint32_t mode) {
  return mode & (Geometry_Print_Mode::BOUNDS | Geometry_Print_Mode::CENTER);
}

}  // namespace

std::unique_ptr<Opaque_Geometry> make_linestring_way_geom(
    const std::vector<Quad_Coord>& positions) {
  if (!has_missing(positions)) return std::make_unique<Linestring_Geometry>(decode_all(positions));
  auto partial = std::make_unique<Partial_Way_Geometry>();
  for (const Quad_Coord& coord : positions)
    partial->add_point(is_missing_position(coord) ? kPlaceholder : decode_position(coord));
  return partial;
}

std::unique_ptr<Opaque_Geometry> make_verbatim_rel_geom(
    const std::vector<std::vector<Quad_Coord>>& member_positions) {
  // Complete only if every member has at least one position and none is missing; a single gap
  // anywhere makes the whole relation partial.
  const bool complete = std::none_of(
      member_positions.begin(), member_positions.end(),
      [](const std::vector<Quad_Coord>& list) { return list.empty() || has_missing(list); });

  if (complete) {
    auto compound = std::make_unique<Compound_Geometry>();
    for (const auto& list : member_positions) {
      // One position makes a point; two or more make a linestring.
      if (list.size() == 1) {
        const Point_Double point = decode_position(list.front());
        compound->add_component(std::make_unique<Point_Geometry>(point.lat, point.lon));
      } else {
        compound->add_component(std::make_unique<Linestring_Geometry>(decode_all(list)));
      }
    }
    return compound;
  }

  auto partial = std::make_unique<Partial_Relation_Geometry>();
  for (const auto& list : member_positions) {
    if (list.empty()) {
      partial->add_placeholder();
    } else if (list.size() == 1 && !is_missing_position(list.front())) {
      partial->add_point(decode_position(list.front()));
    } else {
      partial->start_way();
      for (const Quad_Coord& coord : list) {
        if (is_missing_position(coord))
          partial->add_way_placeholder();
        else
          partial->add_way_point(decode_position(coord));
      }
    }
  }
  return partial;
}

Opaque_Geometry* Geometry_From_Quad_Coords::keep(std::unique_ptr<Opaque_Geometry> geometry) {
  last_geometry = std::move(geometry);
  return last_geometry.get();
}

Opaque_Geometry* Geometry_From_Quad_Coords::make_way_geom(const Way_Skeleton& way, uint32_t mode,
                                                          const Way_Bbox_Geometry_Store* store) {
  // Releasing the previous geometry first means the old and the new one are never held at the same
  // time.
  last_geometry.reset();
  // FULL without a store falls through to the !store test below and yields a Null_Geometry.
  if ((mode & Geometry_Print_Mode::FULL) && store)
    return keep(make_linestring_way_geom(store->get_geometry(way)));
  if (!store || !wants_bounds_or_center(mode)) return keep(std::make_unique<Null_Geometry>());
  // The single way is wrapped as one list so that it shares the bounds code of relations.
  const std::vector<std::vector<Quad_Coord>> lists = {store->get_geometry(way)};
  return keep(bounds_or_center(lists, mode));
}

Opaque_Geometry* Geometry_From_Quad_Coords::make_relation_geom(
    const Relation_Skeleton& relation, uint32_t mode, const Relation_Geometry_Store* store) {
  last_geometry.reset();
  if (!store || !((mode & Geometry_Print_Mode::FULL) || wants_bounds_or_center(mode)))
    return keep(std::make_unique<Null_Geometry>());
  // Delegates to the positions overload, which resets again and keeps the result.
  return make_relation_geom(store->get_geometry(relation), mode);
}

Opaque_Geometry* Geometry_From_Quad_Coords::make_way_geom(const std::vector<Quad_Coord>& positions,
                                                          uint32_t mode) {
  last_geometry.reset();
  // With no positions FULL makes no line and the call goes on to bounds or centre; these find no
  // bounds either, so FULL | BOUNDS on an empty list also gives a Null_Geometry.
  if ((mode & Geometry_Print_Mode::FULL) && !positions.empty())
    return keep(make_linestring_way_geom(positions));
  if (!wants_bounds_or_center(mode)) return keep(std::make_unique<Null_Geometry>());
  const std::vector<std::vector<Quad_Coord>> lists = {positions};
  return keep(bounds_or_center(lists, mode));
}

Opaque_Geometry* Geometry_From_Quad_Coords::make_relation_geom(
    const std::vector<std::vector<Quad_Coord>>& member_positions, uint32_t mode) {
  last_geometry.reset();
  // Unlike the way overload, FULL is taken here even for an empty member list, which gives a
  // Compound_Geometry with no components.
  if (mode & Geometry_Print_Mode::FULL) return keep(make_verbatim_rel_geom(member_positions));
  if (!wants_bounds_or_center(mode)) return keep(std::make_unique<Null_Geometry>());
  return keep(bounds_or_center(member_positions, mode));
}
