#ifndef TESSEL_QUERY_SPATIAL_AROUND_REFERENCE_H
#define TESSEL_QUERY_SPATIAL_AROUND_REFERENCE_H

// The reference geometry of an around search and the tests against it: a
// position is near when it lies within the radius of a reference position
// or beside a reference segment; a line also when it crosses a reference
// segment. Each reference position is registered in the node tiles its
// search box covers, so that a position is compared only with the
// reference positions of its own tile.

#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

#include "query/spatial/around_ranges.h"
#include "query/spatial/sphere_vectors.h"
#include "storage/geometry_values.h"
#include "storage/index_types.h"

class Around_Reference {
 public:
  // A search box of more tiles than this is not registered tile by tile;
  // its position is compared with every tested position instead.
  static constexpr uint64_t kMaxTilesPerPosition = 4096;

  // The node tiles of the search box around a position: a position in any
  // other tile is not compared with it.
  static Node_Ranges search_tiles(double lat, double lon, double radius);
  static uint64_t tile_count(const Node_Ranges& ranges);
  // Whether the search box surely holds more than kMaxTilesPerPosition
  // tiles, told from its size alone: for a large radius its ranges are
  // many and would be made only to be thrown away. False when unsure.
  static bool surely_untiled(double lat, double lon, double radius);

  void reset(double radius, std::function<void()> health_check);

  void add_coord(double lat, double lon);
  void add_way(const std::vector<Point_Double>& vertices);
  void add_way(const std::vector<Quad_Coord>& vertices);

  bool is_inside(double lat, double lon) const;
  // A stored position: its upper word is its tile, the same that its
  // decoded latitude and longitude fall into (true of every word), so the
  // tile is not computed again. Most positions a search tests lie north or
  // south of every reference position by more than the radius; they are
  // turned away by their latitude alone, before the rest is decoded.
  bool is_inside(const Quad_Coord& position) const;
  bool is_inside(double lat1, double lon1, double lat2, double lon2) const;
  bool is_inside(const std::vector<Quad_Coord>& way) const;

  size_t registered_tiles() const { return points_by_tile.size(); }
  size_t untiled_positions() const { return untiled.size(); }

 private:
  struct Search_Box {
    double south, north, west, east;
  };
  // The box the radius covers around a position, its edges possibly
  // beyond the poles or the antimeridian.
  static Search_Box search_box(double lat, double lon, double radius);

  // A reference position, with the cosine of the latitude farthest from the
  // equator that a position passing its latitude test can have.
  struct Position {
    double lat;
    double lon;
    double far_cos;
  };
  Position reference_at(double lat, double lon) const;
  bool near_position(const Position& reference, double lat, double lon) const;
  // The tests, adding the positions and segments they compared to steps.
  bool position_inside(uint32_t tile, double lat, double lon, uint64_t& steps) const;
  bool segment_inside(double lat1, double lon1, double lat2, double lon2, uint64_t& steps) const;
  // Adds steps of work (a range made, a tile registered, a position
  // compared); every so many steps the health check runs, so that a large
  // radius or a large reference set cannot outrun the request's limits.
  void count_work(uint64_t steps) const;

  // The stored latitudes (ilat) that can lie near a reference position;
  // every latitude while there are reference segments.
  void widen_latitude_band(double lat);

  double radius = 0;
  uint32_t lowest_near_ilat = 0;
  uint32_t highest_near_ilat = 0xFFFFFFFFu;
  std::function<void()> health_check;
  mutable uint64_t work = 0;
  std::unordered_map<uint32_t, std::vector<Position>> points_by_tile;
  std::vector<Position> untiled;
  std::vector<Prepared_Point> reference_points;
  std::vector<Prepared_Segment> reference_segments;
};

#endif
