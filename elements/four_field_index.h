#ifndef TESSEL_ELEMENTS_FOUR_FIELD_INDEX_H
#define TESSEL_ELEMENTS_FOUR_FIELD_INDEX_H

// A quadtree over fixed-point coordinates that tells whether a position lies
// inside an area whose boundary has been cut into cells of 2^16 x 2^16 fixed
// units (0.0065536 degrees). The caller stores a value in every cell the
// boundary touches; compute_inside_parts() then marks every other cell inside
// or outside and lets an Area_Oracle settle the cells with boundary.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// Fixed-point coordinates of the cell grid, rounded half away from zero.
// Callers pass positions within -90..90 and -180..180 only.
inline uint32_t cell_fixed_lat(double lat) {
  return static_cast<uint32_t>((lat + 91.0) * 10000000.0 + 0.5);
}
inline int32_t cell_fixed_lon(double lon) {
  return lon > 0 ? static_cast<int32_t>(lon * 10000000.0 + 0.5)
                 : static_cast<int32_t>(lon * 10000000.0 - 0.5);
}
inline bool is_world_position(double lat, double lon) {
  // Written so that NaN fails too.
  return lat >= -90.0 && lat <= 90.0 && lon >= -180.0 && lon <= 180.0;
}

// Knows the boundary inside the cells that hold a value.
class Area_Oracle {
 public:
  // The south-west corner of the cell holding value has status inside; writes
  // the status of the cell's south-east corner to *east and of its north-west
  // corner to *north. A null pointer means that output is not wanted.
  virtual void build_area(bool inside, int value, bool* east, bool* north) = 0;
  // The status of a position inside the cell holding value. Also asked with
  // value 1 for positions in inside cells without boundary.
  virtual int get_point_status(int value, double lat, double lon) = 0;

 protected:
  // Oracles are owned by whoever builds the index, never deleted through it.
  ~Area_Oracle() = default;
};

// One node: quadrants south-west, south-east, north-west, north-east
// (2 x latitude bit + longitude bit). Negative: minus the index of the child
// entry; 0: nothing (after marking: outside); 1 after marking: inside;
// anything else: the caller's value for a cell with boundary.
struct Four_Field_Entry {
  std::array<int32_t, 4> quadrants{{0, 0, 0, 0}};
};

class Four_Field_Index {
 public:
  explicit Four_Field_Index(Area_Oracle* oracle) : oracle(oracle) {}

  // Stores value in the cell of the position and answers the previous value
  // (0 if none). Positions outside the world store nothing and answer 0.
  int add_point(double lat, double lon, int value);

  // Stores value in every cell a short segment spans. Answers the previous
  // values of end 1's cell, (end 1's row, end 2's column), (end 2's row, end
  // 1's column) and end 2's cell; 0 where a cell was not touched.
  std::array<int, 4> add_segment(double lat1, double lon1, double lat2, double lon2,
                                 int value);

  // The entry of the given level holding the fixed position, created if
  // needed. The reference stays valid until the index grows again.
  Four_Field_Entry& make_available(uint32_t lat, int32_t lon, int level);

  // Marks every cell without boundary as inside (1) or outside (0), walking
  // from the south-west corner of the root square, which lies outside.
  void compute_inside_parts();

  // 0 outside, when nothing is stored or without an oracle; otherwise the
  // oracle's answer for the value of the position's cell.
  int get_point_status(double lat, double lon) const;

  // "[" then " {(south, west, north, east), value} " per stored cell, then "]".
  std::string to_string() const;

  const std::vector<Four_Field_Entry>& get_entries() const { return entries; }
  int get_root_level() const { return root_level; }
  uint32_t get_root_lat() const { return root_lat; }
  int32_t get_root_lon() const { return root_lon; }

  // The world (-90..90, -180..180) in fixed coordinates.
  static constexpr uint32_t lat_min = 10000000u;
  static constexpr uint32_t lat_max = 1810000000u;
  static constexpr int32_t lon_min = -1800000000;
  static constexpr int32_t lon_max = 1800000000;

 private:
  void compute_inside_parts(uint32_t lat, int32_t lon, int level, uint32_t entry,
                            bool inside, bool* east, bool* north);
  void treat_quadrant(uint32_t lat, int32_t lon, int level, uint32_t entry, int quadrant,
                      bool inside, bool* east, bool* north);
  uint32_t make_available_index(uint32_t lat, int32_t lon, int level);
  int store_cell(uint32_t lat, int32_t lon, int value);
  void append_cells(std::string& out, uint32_t lat, int32_t lon, int level,
                    uint32_t entry) const;

  std::vector<Four_Field_Entry> entries;
  uint32_t root_lat = 0;
  int32_t root_lon = 2000000000;
  int root_level = 0;
  Area_Oracle* oracle;
};

#endif
