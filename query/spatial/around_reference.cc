#include "query/spatial/around_reference.h"

#include <algorithm>
#include <cmath>

#include "elements/great_circle_distance.h"
#include "query/spatial/around_ranges.h"

namespace {

constexpr double kDegreesPerMeter = 9e-06;
constexpr uint64_t kHealthCheckCadence = 1 << 16;

Point_Double point_of(const Quad_Coord& position) {
  return {decode_lat(position), decode_lon(position)};
}

// No two points are closer than their difference in latitude along a
// meridian: 111,111 m per degree on the sphere of great_circle_dist. The
// metre of slack covers the rounding of its cosines many times over.
bool beyond_by_latitude(double lat1, double lat2, double radius) {
  return std::fabs(lat1 - lat2) * 111111.0 > radius + 1.0;
}

// No two points are closer than their difference in longitude along the
// parallel farthest from the equator between them, up to the curvature of
// a degree (2e-5) that the 0.1 % covers with the rounding; with far_cos the
// cosine of that parallel's latitude. Differences beyond a degree count as
// one: the distance grows with the difference up to 180 degrees.
bool beyond_by_longitude(double lon1, double lon2, double far_cos, double radius) {
  double difference = std::fabs(lon1 - lon2);
  if (difference > 180.0) difference = 360.0 - difference;
  return std::min(difference, 1.0) * far_cos * (111111.0 * 0.999) > radius + 1.0;
}

}  // namespace

void Around_Reference::reset(double radius_, std::function<void()> health_check_) {
  radius = radius_;
  health_check = std::move(health_check_);
  work = 0;
  lowest_near_ilat = 0xFFFFFFFFu;
  highest_near_ilat = 0;
  points_by_tile.clear();
  untiled.clear();
  reference_points.clear();
  reference_segments.clear();
}

Around_Reference::Search_Box Around_Reference::search_box(double lat, double lon, double radius) {
  const double margin = radius * kDegreesPerMeter;
  const double far = lat > 0 ? lat + margin : lat - margin;
  const double angle =
      std::fabs(far) < 89.9 ? (far / 90.0) * 1.5707963267948966 : 1.5690509975429023;
  const double widening = margin / std::cos(angle);
  return {lat - margin, lat + margin, lon - widening, lon + widening};
}

Node_Ranges Around_Reference::search_tiles(double lat, double lon, double radius) {
  const Search_Box box = search_box(lat, lon, radius);
  return wrapped_box_ranges(box.south, box.north, box.west, box.east);
}

bool Around_Reference::surely_untiled(double lat, double lon, double radius) {
  const Search_Box box = search_box(lat, lon, radius);
  // Reaching a pole or every longitude, the box takes whole rows of tiles.
  if (box.south <= -90.0 || box.north >= 90.0 || box.east - box.west >= 360.0) return true;
  const double rows = double((ilat(box.north) >> 16) - (ilat(box.south) >> 16) + 1);
  // Each stretch of columns, on either side of the antimeridian, holds at
  // least its width in tiles; three less for the rounding of its ends.
  const double columns = std::floor((box.east - box.west) * 10000000.0 / 65536.0) - 3;
  return columns > 0 && rows * columns > double(kMaxTilesPerPosition);
}

uint64_t Around_Reference::tile_count(const Node_Ranges& ranges) {
  uint64_t tiles = 0;
  for (const auto& range : ranges) tiles += range.second.value - range.first.value;
  return tiles;
}

void Around_Reference::widen_latitude_band(double lat) {
  // A position near a reference lies within (radius + 1 m) / 111,111 m of
  // its latitude (see beyond_by_latitude), or within 1e-7 degrees of it;
  // a micro-degree more covers the rounding of every step.
  const double reach = std::max((radius + 1.0) / 111111.0, 1e-7) + 1e-6;
  const double low = std::clamp(std::floor((lat - reach + 91.0) * 10000000.0), 0.0, 4294967295.0);
  const double high = std::clamp(std::ceil((lat + reach + 91.0) * 10000000.0), 0.0, 4294967295.0);
  lowest_near_ilat = std::min(lowest_near_ilat, uint32_t(low));
  highest_near_ilat = std::max(highest_near_ilat, uint32_t(high));
}

Around_Reference::Position Around_Reference::reference_at(double lat, double lon) const {
  // A position passing the latitude test lies within (radius + 1 m) /
  // 111,111 m of the reference's latitude; a micro-degree more for rounding.
  const double far = std::fabs(lat) + (radius + 1.0) / 111111.0 + 1e-6;
  return {lat, lon, far < 90.0 ? std::cos(far * 0.017453292519943295) : 0.0};
}

void Around_Reference::add_coord(double lat, double lon) {
  reference_points.emplace_back(lat, lon);
  widen_latitude_band(lat);
  const Position position = reference_at(lat, lon);
  const Node_Ranges ranges = search_tiles(lat, lon, radius);
  count_work(ranges.size() + 1);
  if (tile_count(ranges) > kMaxTilesPerPosition) {
    untiled.push_back(position);
    return;
  }
  for (const auto& range : ranges) {
    for (uint32_t index = range.first.value; index != range.second.value; ++index) {
      points_by_tile[index].push_back(position);
      count_work(1);
    }
  }
}

void Around_Reference::add_way(const std::vector<Point_Double>& vertices) {
  for (const Point_Double& vertex : vertices) add_coord(vertex.lat, vertex.lon);
  for (size_t i = 1; i < vertices.size(); ++i)
    reference_segments.emplace_back(vertices[i - 1].lat, vertices[i - 1].lon, vertices[i].lat,
                                    vertices[i].lon);
}

void Around_Reference::add_way(const std::vector<Quad_Coord>& vertices) {
  std::vector<Point_Double> points;
  points.reserve(vertices.size());
  for (const Quad_Coord& vertex : vertices) points.push_back(point_of(vertex));
  add_way(points);
}

void Around_Reference::count_work(uint64_t steps) const {
  work += steps;
  if (work < kHealthCheckCadence) return;
  work = 0;
  if (health_check) health_check();
}

bool Around_Reference::near_position(const Position& reference, double lat, double lon) const {
  // A loop tests every node of the tiles around each of its references;
  // most lie too far north, south, east or west to need the distance.
  if (radius > 0 && !beyond_by_latitude(reference.lat, lat, radius) &&
      !beyond_by_longitude(reference.lon, lon, reference.far_cos, radius) &&
      great_circle_dist(reference.lat, reference.lon, lat, lon) <= radius)
    return true;
  return std::fabs(reference.lat - lat) < 1e-07 && std::fabs(reference.lon - lon) < 1e-07;
}

bool Around_Reference::is_inside(double lat, double lon) const {
  uint64_t steps = 1;
  const bool inside = position_inside(tile_index(lat, lon), lat, lon, steps);
  count_work(steps);
  return inside;
}

bool Around_Reference::is_inside(const Quad_Coord& position) const {
  if (reference_segments.empty()) {
    const uint32_t stored_lat = decode_ilat(position);
    if (stored_lat < lowest_near_ilat || stored_lat > highest_near_ilat) {
      count_work(1);
      return false;
    }
  }
  uint64_t steps = 1;
  const bool inside =
      position_inside(position.upper_word, decode_lat(position), decode_lon(position), steps);
  count_work(steps);
  return inside;
}

bool Around_Reference::position_inside(uint32_t tile_of_position, double lat, double lon,
                                       uint64_t& steps) const {
  auto tile = points_by_tile.find(tile_of_position);
  if (tile != points_by_tile.end()) {
    for (const Position& reference : tile->second) {
      ++steps;
      if (near_position(reference, lat, lon)) return true;
    }
  }
  for (const Position& reference : untiled) {
    ++steps;
    if (near_position(reference, lat, lon)) return true;
  }
  if (reference_segments.empty()) return false;
  const Sphere_Vector unit = cartesian(lat, lon);
  for (const Prepared_Segment& segment : reference_segments) {
    ++steps;
    if (!(great_circle_line_dist(segment, unit) <= radius)) continue;
    // Beside the great circle; within the segment's reach when neither end
    // is farther than the hypotenuse over the segment and the radius.
    const double length = great_circle_dist(segment.lat1, segment.lon1, segment.lat2, segment.lon2);
    const double limit = std::sqrt(length * length + radius * radius);
    if (great_circle_dist(lat, lon, segment.lat1, segment.lon1) <= limit &&
        great_circle_dist(lat, lon, segment.lat2, segment.lon2) <= limit)
      return true;
  }
  return false;
}

bool Around_Reference::is_inside(double lat1, double lon1, double lat2, double lon2) const {
  uint64_t steps = 1;
  const bool inside = segment_inside(lat1, lon1, lat2, lon2, steps);
  count_work(steps);
  return inside;
}

bool Around_Reference::segment_inside(double lat1, double lon1, double lat2, double lon2,
                                      uint64_t& steps) const {
  const Prepared_Segment tested(lat1, lon1, lat2, lon2);
  const double length = great_circle_dist(lat1, lon1, lat2, lon2);
  const double limit = std::sqrt(length * length + radius * radius);
  for (const Prepared_Point& reference : reference_points) {
    ++steps;
    if (!(great_circle_line_dist(tested, reference.unit) <= radius)) continue;
    if (great_circle_dist(reference.lat, reference.lon, lat1, lon1) <= limit &&
        great_circle_dist(reference.lat, reference.lon, lat2, lon2) <= limit)
      return true;
  }
  for (const Prepared_Segment& segment : reference_segments) {
    ++steps;
    if (intersect(segment, tested)) return true;
  }
  return false;
}

bool Around_Reference::is_inside(const std::vector<Quad_Coord>& way) const {
  for (const Quad_Coord& vertex : way)
    if (is_inside(vertex)) return true;
  for (size_t i = 1; i < way.size(); ++i) {
    const Point_Double a = point_of(way[i - 1]);
    const Point_Double b = point_of(way[i]);
    if (is_inside(a.lat, a.lon, b.lat, b.lon)) return true;
  }
  return false;
}
