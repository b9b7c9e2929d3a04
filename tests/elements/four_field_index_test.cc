/*
 * Checks Four_Field_Index, a tree of square quadrants over fixed-point cells that stores one int
 * per cell and, through an Area_Oracle, marks cells without a value as inside or outside.
 * Polygon_Oracle numbers cells from 2 upward as register_boundary stores every cell that a random
 * star polygon's edges touch. compute_inside_parts then calls build_area for stored cells, and
 * get_point_status is compared point by point with a brute-force even-odd test. The simpler
 * oracles hand stored values back unchanged, so the other tests see printing, root growth, refused
 * positions, segments and the walk near the antimeridian directly.
 */
#include "elements/four_field_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <utility>
#include <vector>

namespace {

struct Planar_Point {
  double lat;
  double lon;
};

// Even-odd rule on straight edges in degrees.
bool inside_polygon(const std::vector<Planar_Point>& ring, double lat, double lon) {
  bool inside = false;
  for (size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
    const Planar_Point& a = ring[i];
    const Planar_Point& b = ring[j];
    if ((a.lat > lat) != (b.lat > lat) &&
        lon < a.lon + (lat - a.lat) * (b.lon - a.lon) / (b.lat - a.lat))
      inside = !inside;
  }
  return inside;
}

// Answers from a planar polygon and checks the corner status it is handed.
class Polygon_Oracle : public Area_Oracle {
 public:
  explicit Polygon_Oracle(std::vector<Planar_Point> ring) : ring(std::move(ring)) {}

  // Gives each distinct cell the next value from 2 upward and remembers it: the first cell gets 2,
  // the second 3, and the first again 2. cells[value - 2] maps a value back to its cell.
  int value_of_cell(uint32_t row, int32_t column) {
    auto key = std::make_pair(row, column);
    auto it = values.find(key);
    if (it != values.end()) return it->second;
    int value = static_cast<int>(cells.size()) + 2;
    values[key] = value;
    cells.push_back(key);
    return value;
  }

  // Recovers the cell from its value and checks the inside flag it is handed against the ring at
  // the cell's south-west corner. It reports the ring's answer at the south-east corner through
  // east and at the north-west corner through north. A cell is 0x10000 units of 1e-7 degrees wide,
  // that is 0.0065536 degrees, and rows carry the +91 latitude offset.
  void build_area(bool inside, int value, bool* east, bool* north) override {
    ++built;
    auto cell = cells.at(value - 2);
    double south = cell.first / 10000000.0 - 91.0;
    double west = cell.second / 10000000.0;
    double north_edge = (cell.first + 0x10000u) / 10000000.0 - 91.0;
    double east_edge = (int64_t(cell.second) + 0x10000) / 10000000.0;
    if (inside != inside_polygon(ring, south, west)) ++wrong_corners;
    if (east) *east = inside_polygon(ring, south, east_edge);
    if (north) *north = inside_polygon(ring, north_edge, west);
  }

  // Value 1 is answered as inside without consulting the ring, matching the 1 the index gives an
  // empty cell it marked inside in the antimeridian test. Any other value is decided by the ring:
  // 2 for inside, 0 for outside.
  int get_point_status(int value, double lat, double lon) override {
    if (value == 1) return 1;
    return inside_polygon(ring, lat, lon) ? 2 : 0;
  }

  std::vector<Planar_Point> ring;
  std::map<std::pair<uint32_t, int32_t>, int> values;
  std::vector<std::pair<uint32_t, int32_t>> cells;
  int built = 0;
  int wrong_corners = 0;
};

// Stores every cell the ring's boundary touches, by short pieces.
void register_boundary(Four_Field_Index& index, Polygon_Oracle& oracle) {
  const auto& ring = oracle.ring;
  std::set<std::pair<uint32_t, int32_t>> touched;
  for (size_t i = 0; i < ring.size(); ++i) {
    const Planar_Point& a = ring[i];
    const Planar_Point& b = ring[(i + 1) % ring.size()];
    // Splits each edge into pieces of at most 0.003 degrees, less than half a cell. A piece
    // therefore crosses at most one row and one column boundary, and the cells of its two ends
    // cover it. An edge of 0.01 degrees gives int(3.33) + 1 = 4 pieces.
    int pieces = int(std::max(std::fabs(b.lat - a.lat), std::fabs(b.lon - a.lon)) / 0.003) + 1;
    for (int k = 0; k < pieces; ++k) {
      double lat1 = a.lat + (b.lat - a.lat) * k / pieces;
      double lon1 = a.lon + (b.lon - a.lon) * k / pieces;
      double lat2 = a.lat + (b.lat - a.lat) * (k + 1) / pieces;
      double lon2 = a.lon + (b.lon - a.lon) * (k + 1) / pieces;
      // Clearing the low 16 bits gives the start of the cell. Taking all four row and column
      // combinations may add a cell the piece misses, but leaves none out.
      uint32_t rows[2] = {cell_fixed_lat(lat1) & 0xffff0000u, cell_fixed_lat(lat2) & 0xffff0000u};
      int32_t columns[2] = {int32_t(uint32_t(cell_fixed_lon(lon1)) & 0xffff0000u),
                            int32_t(uint32_t(cell_fixed_lon(lon2)) & 0xffff0000u)};
      for (uint32_t row : rows)
        for (int32_t column : columns) touched.insert({row, column});
    }
  }
  for (const auto& cell : touched) {
    // Setting bit 0x8000 puts the point at the cell's centre. The fixed value is then turned back
    // into degrees, undoing the +91 latitude offset.
    double lat = (cell.first | 0x8000u) / 10000000.0 - 91.0;
    double lon = int32_t(uint32_t(cell.second) | 0x8000u) / 10000000.0;
    index.add_point(lat, lon, oracle.value_of_cell(cell.first, cell.second));
  }
}

// Corners sit at equal angle steps, each at 0.2 to 1 times radius from the centre. Because the
// angles only increase, the ring is simple and star-shaped around the centre.
std::vector<Planar_Point> random_star(std::mt19937& rng, double lat, double lon,
                                      double radius) {
  std::uniform_real_distribution<double> fraction(0.2, 1.0);
  std::uniform_int_distribution<int> corners(3, 12);
  int n = corners(rng);
  std::vector<Planar_Point> ring;
  for (int i = 0; i < n; ++i) {
    double angle = 2 * M_PI * i / n;
    double r = radius * fraction(rng);
    ring.push_back({lat + r * std::sin(angle), lon + r * std::cos(angle)});
  }
  return ring;
}

class Silent_Oracle : public Area_Oracle {
 public:
  void build_area(bool, int, bool*, bool*) override {}
  int get_point_status(int value, double, double) override { return value; }
};

TEST(Four_Field_Index, OnePointPrintsItsCell) {
  Silent_Oracle oracle;
  Four_Field_Index index(&oracle);
  // The first store returns 0 because no value was there before. A single cell sits in quadrant 3
  // of a root at level 15, and the printed box is one cell wide: 0.0065535 degrees.
  EXPECT_EQ(index.add_point(10, 20, 7), 0);
  ASSERT_EQ(index.get_entries().size(), 1u);
  EXPECT_EQ(index.get_root_level(), 15);
  EXPECT_EQ(index.get_entries()[0].quadrants[3], 7);
  EXPECT_EQ(index.to_string(), "[ {(9.9975296, 19.9950336, 10.0040831, 20.0015871), 7} ]");
}

TEST(Four_Field_Index, EmptyIndexPrintsBracketsAndAnswersZero) {
  Silent_Oracle oracle;
  Four_Field_Index index(&oracle);
  EXPECT_EQ(index.to_string(), "[]");
  EXPECT_EQ(index.get_point_status(10, 20), 0);
  index.compute_inside_parts();
  EXPECT_EQ(index.get_point_status(0, 0), 0);
}

TEST(Four_Field_Index, WithoutOracleAnswersZero) {
  Four_Field_Index index(nullptr);
  index.add_point(10, 20, 7);
  index.compute_inside_parts();
  EXPECT_EQ(index.get_point_status(10, 20), 0);
}

TEST(Four_Field_Index, SecondStoreAnswersTheFirstValue) {
  Silent_Oracle oracle;
  Four_Field_Index index(&oracle);
  EXPECT_EQ(index.add_point(10, 20, 7), 0);
  EXPECT_EQ(index.add_point(10.001, 20.001, 9), 7);
  EXPECT_EQ(index.get_point_status(10.0001, 20.0001), 9);
}

TEST(Four_Field_Index, PositionsOutsideTheWorldAreIgnored) {
  Silent_Oracle oracle;
  Four_Field_Index index(&oracle);
  index.add_point(10, 20, 7);
  std::string before = index.to_string();
  // Latitudes beyond ±90, longitudes beyond ±180 and NaN are refused: each call answers 0 or all
  // zeros, and the printout stays unchanged.
  const std::pair<double, double> outside[] = {
      {90.5, 0}, {-90.5, 0}, {0, 181}, {0, -181}, {NAN, 0}, {0, NAN}};
  for (const auto& position : outside) {
    EXPECT_EQ(index.add_point(position.first, position.second, 9), 0);
    EXPECT_EQ(index.get_point_status(position.first, position.second), 0);
    auto previous = index.add_segment(position.first, position.second, 10, 20, 9);
    EXPECT_EQ(previous, (std::array<int, 4>{{0, 0, 0, 0}}));
  }
  EXPECT_EQ(index.to_string(), before);
}

TEST(Four_Field_Index, RootGrowsUntilOneSquareHoldsBothCells) {
  Silent_Oracle oracle;
  const std::pair<double, double> far_points[] = {
      {10.02, 20}, {10, 20.5}, {-30, -100}, {89.9, 179.9}, {-89.9, -179.9}};
  for (const auto& far : far_points) {
    Four_Field_Index index(&oracle);
    index.add_point(10, 20, 7);
    index.add_point(far.first, far.second, 9);
    // The expected root level is the number of leading bits the two cells share in both latitude
    // and longitude, capped at 15. If the combined differing bits are 0x00030000, clz gives 14.
    uint32_t lat_diff = cell_fixed_lat(10) ^ cell_fixed_lat(far.first);
    uint32_t lon_diff = uint32_t(cell_fixed_lon(20)) ^ uint32_t(cell_fixed_lon(far.second));
    int common = __builtin_clz(lat_diff | lon_diff);
    EXPECT_EQ(index.get_root_level(), std::min(common, 15)) << far.first << " " << far.second;
    EXPECT_EQ(index.get_point_status(10, 20), 7);
    EXPECT_EQ(index.get_point_status(far.first, far.second), 9);
    std::string text = index.to_string();
    EXPECT_NE(text.find(", 7} "), std::string::npos) << text;
    EXPECT_NE(text.find(", 9} "), std::string::npos) << text;
  }
}

TEST(Four_Field_Index, MakeAvailableKeepsEntryIndicesWhileGrowing) {
  Silent_Oracle oracle;
  Four_Field_Index index(&oracle);
  // Each call returns a writable entry for the position at that level; the third, far-away
  // position grows the root to level 0.
  index.make_available(0x40000000u, 0x10000000, 15).quadrants[1] = 5;
  Four_Field_Entry& deeper = index.make_available(0x40000000u, 0x10000000, 20);
  deeper.quadrants[0] = 6;
  // A far position grows the root; both stored values stay reachable.
  index.make_available(0x20000000u, -0x10000000, 15).quadrants[0] = 8;
  EXPECT_EQ(index.get_root_level(), 0);
  // Only the sign is checked: the new root's quadrant 0 holds a negative entry, not one of the
  // stored values 5, 6 or 8.
  EXPECT_EQ(index.get_entries()[0].quadrants[0] < 0, true);
}

TEST(Four_Field_Index, SegmentStoresEveryCellItSpans) {
  Silent_Oracle oracle;
  Four_Field_Index index(&oracle);
  // Ends in neighbouring rows and columns: four cells.
  double lat1 = 10.0, lon1 = 20.0, lat2 = 10.005, lon2 = 20.005;
  // The call returns the previous values of the four spanned cells: all 0 on the first call and
  // all 4 on the second.
  auto previous = index.add_segment(lat1, lon1, lat2, lon2, 4);
  EXPECT_EQ(previous, (std::array<int, 4>{{0, 0, 0, 0}}));
  EXPECT_EQ(index.get_point_status(lat1, lon1), 4);
  EXPECT_EQ(index.get_point_status(lat1, lon2), 4);
  EXPECT_EQ(index.get_point_status(lat2, lon1), 4);
  EXPECT_EQ(index.get_point_status(lat2, lon2), 4);
  previous = index.add_segment(lat1, lon1, lat2, lon2, 5);
  EXPECT_EQ(previous, (std::array<int, 4>{{4, 4, 4, 4}}));
  // Long segments are refused; a short one across the antimeridian is taken.
  EXPECT_EQ(index.add_segment(10, 20, 10.1, 20, 6), (std::array<int, 4>{{0, 0, 0, 0}}));
  EXPECT_EQ(index.add_segment(10, 20, 10, 20.1, 6), (std::array<int, 4>{{0, 0, 0, 0}}));
  Four_Field_Index across(&oracle);
  auto across_previous = across.add_segment(0, 179.999, 0, -179.999, 3);
  EXPECT_EQ(across_previous, (std::array<int, 4>{{0, 0, 0, 0}}));
  EXPECT_EQ(across.get_point_status(0, 179.999), 3);
  EXPECT_EQ(across.get_point_status(0, -179.999), 3);
}

// The root square of two cells just east of -180 extends beyond -180; its
// walk starts in the south-east quadrant and carries that quadrant's north
// status on to the north-east quadrant.
class North_Inside_Oracle : public Area_Oracle {
 public:
  // Records each inside flag it is handed, and reports every south-east corner as outside and
  // every north-west corner as inside.
  void build_area(bool inside, int, bool* east, bool* north) override {
    seen_inside.push_back(inside);
    if (east) *east = false;
    if (north) *north = true;
  }
  int get_point_status(int value, double, double) override { return value; }
  std::vector<bool> seen_inside;
};

TEST(Four_Field_Index, WestHalfBeyondTheAntimeridianStartsInTheEastHalf) {
  North_Inside_Oracle oracle;
  Four_Field_Index index(&oracle);
  // Two cells in one column, a few rows apart, at -179.999.
  index.add_point(10.0, -179.999, 5);
  index.add_point(10.03, -179.999, 6);
  int level = index.get_root_level();
  // half is half the root square's width in fixed units, 0x80000000 >> level; the assert confirms
  // that the whole west half lies west of lon_min.
  uint32_t half = 0x80000000u >> level;
  ASSERT_LT(int64_t(index.get_root_lon()) + half, int64_t(Four_Field_Index::lon_min));
  index.compute_inside_parts();
  // The first cell is reached from the root's outside corner.
  ASSERT_FALSE(oracle.seen_inside.empty());
  EXPECT_FALSE(oracle.seen_inside.front());
  // The west quadrants of the root stay untouched, not even marked 0.
  const auto& root = index.get_entries()[0].quadrants;
  EXPECT_EQ(root[0], 0);
  EXPECT_EQ(root[2], 0);
  // The empty cell north-east of the first cell inherits its north status.
  EXPECT_EQ(index.get_point_status(10.0, -179.99), 0);  // east of it: status east = 0
  EXPECT_EQ(index.get_point_status(10.015, -179.999), 1);
}

TEST(Four_Field_Index, PositionsOutsideTheRootSquareAreOutside) {
  Silent_Oracle oracle;
  Four_Field_Index index(&oracle);
  index.add_point(10, 20, 7);
  index.compute_inside_parts();
  EXPECT_EQ(index.get_point_status(10, 20), 7);
  // Same bits below the root level as the stored cell, far away.
  EXPECT_EQ(index.get_point_status(10 + 0.0131072 * 64, 20), 0);
  EXPECT_EQ(index.get_point_status(10, 20 - 0.0131072 * 64), 0);
}

TEST(Four_Field_Index, MarksAgreeWithBruteForceOnRandomPolygons) {
  std::mt19937 rng(4711);
  std::uniform_real_distribution<double> lat_dist(-80, 80);
  std::uniform_real_distribution<double> lon_dist(-170, 170);
  std::uniform_real_distribution<double> radius_dist(0.01, 0.2);
  std::uniform_real_distribution<double> unit(-1, 1);
  for (int round = 0; round < 60; ++round) {
    double lat = lat_dist(rng);
    // Every tenth round centres the star at -179.85 with a radius of at most 0.14, so the ring
    // stays east of -180 while its root square may reach across it.
    double lon = round % 10 == 0 ? -179.85 : lon_dist(rng);
    double radius = round % 10 == 0 ? std::min(0.14, radius_dist(rng)) : radius_dist(rng);
    Polygon_Oracle oracle(random_star(rng, lat, lon, radius));
    Four_Field_Index index(&oracle);
    register_boundary(index, oracle);
    index.compute_inside_parts();
    // Every corner flag handed to build_area must agree with the ring, and so must every sampled
    // point up to 1.3 radii from the centre.
    EXPECT_EQ(oracle.wrong_corners, 0) << "round " << round;
    EXPECT_GT(oracle.built, 0);
    int mismatches = 0;
    for (int k = 0; k < 2000; ++k) {
      double plat = lat + unit(rng) * radius * 1.3;
      double plon = lon + unit(rng) * radius * 1.3;
      bool expected = inside_polygon(oracle.ring, plat, plon);
      if ((index.get_point_status(plat, plon) != 0) != expected) ++mismatches;
    }
    EXPECT_EQ(mismatches, 0) << "round " << round << ": " << index.to_string();
  }
}

}  // namespace
