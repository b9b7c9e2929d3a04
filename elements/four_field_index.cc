/*
 * Keeps a quadtree over fixed-point latitude and signed longitude words in a flat vector of
 * four-slot entries: a negative slot is the negated index of a child entry, a positive one a
 * caller's value and zero an empty square. add_point and add_segment store values in cells 0x10000
 * units on a side through store_cell, which widens the root when a position falls outside it and
 * adds entries down to level 15. compute_inside_parts then walks south-west first, carrying an
 * inside flag to east and north neighbours, and get_point_status descends to a position's slot and
 * asks the oracle about its value.
 */
#include "elements/four_field_index.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Mask of the top `bits` bits of a 32-bit word.
uint32_t top_bits(int bits) {
  // A shift by 32 is undefined for a 32-bit word, so 0 bits and 32 or more bits are answered
  // directly; top_bits(15) is 0xfffe0000.
  if (bits <= 0) return 0;
  if (bits >= 32) return 0xffffffffu;
  return 0xffffffffu << (32 - bits);
}

// 0 is south-west, 1 south-east, 2 north-west and 3 north-east: the latitude bit adds 2 and the
// longitude bit adds 1.
int quadrant_of(uint32_t lat, int32_t lon, uint32_t bit) {
  return ((lat & bit) ? 2 : 0) + ((static_cast<uint32_t>(lon) & bit) ? 1 : 0);
}

// Signed longitudes move in 32-bit two's complement, as the tree splits them.
int32_t add_lon(int32_t lon, uint32_t delta) {
  return static_cast<int32_t>(static_cast<uint32_t>(lon) + delta);
}

// cell_mask equals top_bits(cell_level); a cell is then picked by bit 0x10000, the next bit down.
const uint32_t cell_mask = 0xfffe0000u;
const int cell_level = 15;

}  // namespace

uint32_t Four_Field_Index::make_available_index(uint32_t lat, int32_t lon, int level) {
  // The first position fixes the root square at its own level, and entry 0 stays the root from
  // then on.
  if (entries.empty()) {
    root_lat = lat;
    root_lon = lon;
    root_level = level;
    entries.emplace_back();
    return 0;
  }

  // Each round widens the root by one level until its fixed bits agree with the position; the old
  // root becomes the child in the quadrant its own bits name.
  while (((lat ^ root_lat) | (static_cast<uint32_t>(lon) ^ static_cast<uint32_t>(root_lon))) &
         top_bits(root_level)) {
    --root_level;
    // The old root moves to the end so that child indices never change.
    entries.push_back(entries[0]);
    entries[0] = Four_Field_Entry();
    uint32_t bit = 0x80000000u >> root_level;
    entries[0].quadrants[quadrant_of(root_lat, root_lon, bit)] =
        -static_cast<int32_t>(entries.size() - 1);
    root_lat &= top_bits(root_level);
    root_lon = static_cast<int32_t>(static_cast<uint32_t>(root_lon) & top_bits(root_level));
  }

  uint32_t current = 0;
  // Index 0 is never a child, so a negated child index is below zero and cannot be mistaken for a
  // value or for empty.
  for (int i = root_level; i < level && i < 32; ++i) {
    int quadrant = quadrant_of(lat, lon, 0x80000000u >> i);
    int32_t value = entries[current].quadrants[quadrant];
    if (value < 0) {
      current = static_cast<uint32_t>(-value);
      continue;
    }
    // A value stored at a coarser level is dropped for the finer entry.
    uint32_t child = static_cast<uint32_t>(entries.size());
    entries[current].quadrants[quadrant] = -static_cast<int32_t>(child);
    entries.emplace_back();
    current = child;
  }
  return current;
}

Four_Field_Entry& Four_Field_Index::make_available(uint32_t lat, int32_t lon, int level) {
  return entries[make_available_index(lat, lon, level)];
}

int Four_Field_Index::store_cell(uint32_t lat, int32_t lon, int value) {
  uint32_t entry = make_available_index(
      lat & cell_mask, static_cast<int32_t>(static_cast<uint32_t>(lon) & cell_mask), cell_level);
  int32_t& slot = entries[entry].quadrants[quadrant_of(lat, lon, 0x10000u)];
  int previous = slot;
  slot = value;
  return previous;
}

int Four_Field_Index::add_point(double lat, double lon, int value) {
  if (!is_world_position(lat, lon)) return 0;
  return store_cell(cell_fixed_lat(lat), cell_fixed_lon(lon), value);
}

std::array<int, 4> Four_Field_Index::add_segment(double lat1, double lon1, double lat2,
                                                 double lon2, int value) {
  std::array<int, 4> previous{{0, 0, 0, 0}};
  if (!is_world_position(lat1, lon1) || !is_world_position(lat2, lon2)) return previous;
  // 0.0065536 degrees is 0x10000 units at the 10^7 units per degree that to_string divides by, so
  // it is one cell side; a longer segment is skipped unless its longitude span lies within a cell
  // of 360, as when it crosses the antimeridian.
  const double step = 0.0065536;
  if (std::fabs(lat2 - lat1) > step) return previous;
  double dlon = std::fabs(lon2 - lon1);
  if (dlon > step && dlon - 360.0 < -step) return previous;

  uint32_t f1 = cell_fixed_lat(lat1);
  uint32_t f2 = cell_fixed_lat(lat2);
  int32_t g1 = cell_fixed_lon(lon1);
  int32_t g2 = cell_fixed_lon(lon2);
  // A segment no longer than a cell side lies in the 2 by 2 block of its ends' rows and columns;
  // for example, ends in one row and two columns fill previous[0] and previous[1], and the rest
  // stay 0.
  bool columns_differ = (static_cast<uint32_t>(g1) ^ static_cast<uint32_t>(g2)) >= 0x10000u;
  bool rows_differ = (f1 ^ f2) >= 0x10000u;

  previous[0] = store_cell(f1, g1, value);
  if (columns_differ) previous[1] = store_cell(f1, g2, value);
  if (rows_differ) {
    previous[2] = store_cell(f2, g1, value);
    if (columns_differ) previous[3] = store_cell(f2, g2, value);
  }
  return previous;
}

void Four_Field_Index::compute_inside_parts() {
  if (!oracle || entries.empty()) return;
  compute_inside_parts(root_lat, root_lon, root_level, 0, false, nullptr, nullptr);
}

void Four_Field_Index::treat_quadrant(uint32_t lat, int32_t lon, int level, uint32_t entry,
                                      int quadrant, bool inside, bool* east, bool* north) {
  int32_t value = entries[entry].quadrants[quadrant];
  // A valued square goes to the oracle with the neighbours' flag pointers; an empty one records
  // the flag as 1 or 0 and passes it on east and north.
  if (value < 0) {
    compute_inside_parts(lat, lon, level + 1, static_cast<uint32_t>(-value), inside, east,
                         north);
  } else if (value > 0) {
    oracle->build_area(inside, value, east, north);
  } else {
    entries[entry].quadrants[quadrant] = inside ? 1 : 0;
    if (east) *east = inside;
    if (north) *north = inside;
  }
}

void Four_Field_Index::compute_inside_parts(uint32_t lat, int32_t lon, int level,
                                            uint32_t entry, bool inside, bool* east,
                                            bool* north) {
  if (level >= 32) return;
  uint32_t half = 0x80000000u >> level;
  uint32_t lat_north = lat + half;
  int32_t lon_east = add_lon(lon, half);
  bool sw_east = false;
  bool sw_north = false;
  bool nw_east = false;

  // Here sw_north carries the south-east square's north flag into the north-east square.
  if (level != 0 && lon_min > lon_east) {
    // The west half lies wholly beyond -180: the walk starts in the east half.
    treat_quadrant(lat, lon_east, level, entry, 1, inside, east, &sw_north);
    treat_quadrant(lat_north, lon_east, level, entry, 3, sw_north, nullptr, north);
    return;
  }
  // Each square takes its flag from the square west or south of it, so this order is required;
  // only the south-east square reports east, and only the north-west square reports north, to the
  // caller.
  treat_quadrant(lat, lon, level, entry, 0, inside, &sw_east, &sw_north);
  treat_quadrant(lat, lon_east, level, entry, 1, sw_east, east, nullptr);
  treat_quadrant(lat_north, lon, level, entry, 2, sw_north, &nw_east, north);
  treat_quadrant(lat_north, lon_east, level, entry, 3, nw_east, nullptr, nullptr);
}

int Four_Field_Index::get_point_status(double lat, double lon) const {
  if (!oracle || entries.empty()) return 0;
  // Outside the world the fixed-point conversion has no meaning.
  if (!is_world_position(lat, lon)) return 0;
  uint32_t f = cell_fixed_lat(lat);
  int32_t g = cell_fixed_lon(lon);
  // Nothing was stored outside the root square, and its corner lies outside
  // the area; descending by bits alone would answer for some other square.
  if (((f ^ root_lat) | (uint32_t(g) ^ uint32_t(root_lon))) & top_bits(root_level)) return 0;
  uint32_t entry = 0;
  // Stops at the first slot that is not a child: 0 returns 0, and a value goes to the oracle;
  // after compute_inside_parts an empty square that was inside holds 1.
  for (int level = root_level; level < 32; ++level) {
    int32_t value = entries[entry].quadrants[quadrant_of(f, g, 0x80000000u >> level)];
    if (value < 0) {
      entry = static_cast<uint32_t>(-value);
    } else if (value == 0) {
      return 0;
    } else {
      return oracle->get_point_status(value, lat, lon);
    }
  }
  return 0;
}

void Four_Field_Index::append_cells(std::string& out, uint32_t lat, int32_t lon, int level,
                                    uint32_t entry) const {
  if (level >= 32) return;
  uint32_t size = 0x80000000u >> level;
  for (int quadrant = 0; quadrant < 4; ++quadrant) {
    uint32_t qlat = lat + ((quadrant & 2) ? size : 0u);
    int32_t qlon = add_lon(lon, (quadrant & 1) ? size : 0u);
    int32_t value = entries[entry].quadrants[quadrant];
    if (value < 0) {
      append_cells(out, qlat, qlon, level + 1, static_cast<uint32_t>(-value));
      continue;
    }
    if (value == 0) continue;
    // Aligned squares end within 32 bits; 64 bits only to keep the sums plain.
    uint64_t lat_end = uint64_t(qlat) + size - 1;
    int64_t lon_end = int64_t(qlon) + int64_t(size) - 1;
    if (qlat >= lat_max || qlon >= lon_max || lat_end <= lat_min || lon_end <= lon_min)
      continue;
    // Words convert back by dividing by 10^7, with latitude lowered by 91 degrees, after each
    // square is clipped to lat_min through lat_max and lon_min through lon_max.
    double south = std::max(qlat, lat_min) / 10000000.0 - 91.0;
    double west = std::max(qlon, lon_min) / 10000000.0;
    double north = double(std::min<uint64_t>(lat_max, lat_end)) / 10000000.0 - 91.0;
    double east = double(std::min<int64_t>(lon_max, lon_end)) / 10000000.0;
    char buffer[160];
    std::snprintf(buffer, sizeof(buffer), " {(%.7f, %.7f, %.7f, %.7f), %d} ", south, west,
                  north, east, static_cast<int>(value));
    out += buffer;
  }
}

std::string Four_Field_Index::to_string() const {
  std::string out = "[";
  if (!entries.empty()) append_cells(out, root_lat, root_lon, root_level, 0);
  out += "]";
  return out;
}
