/*
 * Cuts straight segments between fixed-point positions into pieces that each lie in one 2^20-unit
 * block cell, and builds the area blocks of a way from them. calc_aligned_segments first splits a
 * segment that crosses the antimeridian into two halves. calc_vert_aligned_segments cuts each half
 * at the meridian cell borders, and calc_horiz_aligned_segments cuts every part at the parallel
 * borders and appends the pieces. add_way_to_area_blocks walks a way's positions, keeps runs
 * inside one cell as polylines and passes each step between cells through that chain. Pieces run
 * south to north and west to east, whichever end comes first.
 */
#include "elements/area_segments.h"

namespace {

constexpr int64_t CELL = 1 << 20;
// Clearing the low 20 bits of a signed int64 rounds down toward minus infinity: -5 becomes
// -1048576, the border of the cell west of 0.
constexpr int64_t CELL_MASK = ~int64_t(0xFFFFF);
// Longitudes are degrees times 10^7, so these are 180, 360, -90 and +90 degrees.
constexpr int64_t ANTIMERIDIAN = 1800000000;
constexpr int64_t FULL_TURN = 3600000000;
constexpr int64_t FAR_WEST = -900000000;
constexpr int64_t FAR_EAST = 900000000;

// base + trunc(numerator_a * numerator_b / denominator), 0 for a zero
// denominator. The product is taken in 128 bits: ends far outside the
// valid range must not overflow.
int64_t interpolate(int64_t base, int64_t numerator_a, int64_t numerator_b, int64_t denominator) {
  if (denominator == 0) return base;
  return base + int64_t((__int128)numerator_a * numerator_b / denominator);
}

// Flipping the sign bit turns the signed longitude into the unsigned one that encode_coord takes:
// -2^31 maps to 0 and 0 to 2^31. The low 20 bits, and with them the cell borders, stay the same.
Quad_Coord coord_of(uint32_t lat, int32_t lon) {
  return encode_coord(lat, uint32_t(lon) ^ 0x80000000u);
}

// The low 40 bits of a point code: lower word and the upper word's low byte.
uint64_t block_point(const Quad_Coord& coord) {
  return uint64_t(coord.upper_word & 0xFFu) << 32 | coord.lower_word;
}

}  // namespace

namespace Area {

Aligned_Segment segment_from_ll_quad(uint32_t lat_a, int32_t lon_a, uint32_t lat_b, int32_t lon_b) {
  const Quad_Coord a = coord_of(lat_a, lon_a);
  const Quad_Coord b = coord_of(lat_b, lon_b);
  return Aligned_Segment{block_index_of(a.upper_word), block_point(a), block_point(b)};
}

void calc_horiz_aligned_segments(std::vector<Aligned_Segment>& segments, uint32_t lat_a,
                                 int32_t lon_a, uint32_t lat_b, int32_t lon_b) {
  // Rows are latitudes with the low 20 bits cleared; two ends in one row make a single piece.
  const uint32_t row_a = lat_a & ~0xFFFFFu;
  const uint32_t row_b = lat_b & ~0xFFFFFu;
  if (row_a == row_b) {
    segments.push_back(segment_from_ll_quad(lat_a, lon_a, lat_b, lon_b));
    return;
  }
  const bool a_south = lat_a < lat_b;
  const int64_t lat_s = a_south ? lat_a : lat_b;
  const int64_t lon_s = a_south ? lon_a : lon_b;
  const int64_t lat_n = a_south ? lat_b : lat_a;
  const int64_t lon_n = a_south ? lon_b : lon_a;
  const int64_t row_s = a_south ? row_a : row_b;
  const int64_t row_n = a_south ? row_b : row_a;
  // Longitude where the segment meets a latitude; the denominator is nonzero because the ends lie
  // in different rows.
  auto lon_at = [&](int64_t lat) {
    return int32_t(interpolate(lon_s, lat - lat_s, lon_n - lon_s, lat_n - lat_s));
  };
  // A piece ends one unit below the next border, with the longitude that
  // the border itself has: neighbouring pieces share their longitude.
  segments.push_back(
      segment_from_ll_quad(uint32_t(lat_s), int32_t(lon_s), uint32_t(row_s + 0xFFFFF), lon_at(row_s + CELL)));
  // For lat_s 0x100005 and lat_n 0x300010 the rows are 0x100000 and 0x300000: the first piece runs
  // to 0x1FFFFF, this loop adds 0x200000 to 0x2FFFFF once, and the last piece starts at 0x300000.
  for (int64_t row = row_s + CELL; row < row_n; row += CELL)
    segments.push_back(segment_from_ll_quad(uint32_t(row), lon_at(row), uint32_t(row + 0xFFFFF),
                                            lon_at(row + CELL)));
  segments.push_back(
      segment_from_ll_quad(uint32_t(row_n), lon_at(row_n), uint32_t(lat_n), int32_t(lon_n)));
}

void calc_vert_aligned_segments(std::vector<Aligned_Segment>& segments, uint32_t lat_a,
                                int32_t lon_a, uint32_t lat_b, int32_t lon_b) {
  // Columns round the signed longitude down to a cell border; inside one column only the row cuts
  // remain.
  const int64_t column_a = int64_t(lon_a) & CELL_MASK;
  const int64_t column_b = int64_t(lon_b) & CELL_MASK;
  if (column_a == column_b) {
    calc_horiz_aligned_segments(segments, lat_a, lon_a, lat_b, lon_b);
    return;
  }
  const bool a_west = lon_a < lon_b;
  const int64_t lat_w = a_west ? lat_a : lat_b;
  const int64_t lon_w = a_west ? lon_a : lon_b;
  const int64_t lat_e = a_west ? lat_b : lat_a;
  const int64_t lon_e = a_west ? lon_b : lon_a;
  const int64_t column_w = a_west ? column_a : column_b;
  const int64_t column_e = a_west ? column_b : column_a;
  // Latitude where the segment meets a longitude; the denominator is nonzero because the columns
  // differ.
  auto lat_at = [&](int64_t lon) {
    return uint32_t(interpolate(lat_w, lon - lon_w, lat_e - lat_w, lon_e - lon_w));
  };
  // A part ends one unit west of a border with the latitude interpolated
  // there; the next begins on the border.
  calc_horiz_aligned_segments(segments, uint32_t(lat_w), int32_t(lon_w), lat_at(column_w + CELL - 1),
                              int32_t(column_w + CELL - 1));
  // With lon_w -5 and lon_e 0x100003, column_w is -0x100000 and column_e is 0x100000: the parts
  // are -5 to -1, then 0 to 0xFFFFF from this loop, then 0x100000 to 0x100003.
  for (int64_t border = column_w + CELL; border < column_e; border += CELL)
    calc_horiz_aligned_segments(segments, lat_at(border), int32_t(border),
                                lat_at(border + CELL - 1), int32_t(border + CELL - 1));
  calc_horiz_aligned_segments(segments, lat_at(column_e), int32_t(column_e), uint32_t(lat_e),
                              int32_t(lon_e));
}

bool calc_aligned_segments(std::vector<Aligned_Segment>& segments, uint32_t lat_a, int32_t lon_a,
                           uint32_t lat_b, int32_t lon_b) {
  // Widened to signed 64 bits so that latitude differences can go negative.
  const int64_t phi_a = lat_a;
  const int64_t phi_b = lat_b;
  // With A far west and B far east, the short way runs from B east to +180 and on from -180 to A.
  // For lon_a -170 and lon_b +170 degrees, moved_a is +190: +180 lies 10 of the 20 degrees from B,
  // so lat_east is halfway between the two latitudes.
  if (lon_a < FAR_WEST && lon_b > FAR_EAST) {
    const int64_t moved_a = int64_t(lon_a) + FULL_TURN;
    // When the ends meet on the antimeridian (A at -180, B at +180), the crossing takes B's
    // latitude.
    const int64_t lat_east =
        moved_a == lon_b ? phi_b
                         : interpolate(phi_b, phi_a - phi_b, ANTIMERIDIAN - lon_b, moved_a - lon_b);
    calc_vert_aligned_segments(segments, lat_b, lon_b, uint32_t(lat_east), int32_t(ANTIMERIDIAN));
    const int64_t moved_b = int64_t(lon_b) - FULL_TURN;
    // Moving B one turn west gives the same offset and span as before, so the west half starts at
    // the latitude where the east half ended.
    const int64_t lat_west =
        lon_a == moved_b ? phi_b
                         : interpolate(phi_b, phi_a - phi_b, -moved_b - ANTIMERIDIAN, lon_a - moved_b);
    calc_vert_aligned_segments(segments, uint32_t(lat_west), int32_t(-ANTIMERIDIAN), lat_a, lon_a);
    return true;
  }
  // The mirror case, with A far east and B far west; here too the eastern half is appended first.
  if (lon_a > FAR_EAST && lon_b < FAR_WEST) {
    const int64_t moved_b = int64_t(lon_b) + FULL_TURN;
    const int64_t lat_east =
        lon_a == moved_b ? phi_a
                         : interpolate(phi_a, phi_b - phi_a, ANTIMERIDIAN - lon_a, moved_b - lon_a);
    calc_vert_aligned_segments(segments, lat_a, lon_a, uint32_t(lat_east), int32_t(ANTIMERIDIAN));
    // With A on +180 and B on -180, the west half begins on -180 at A's latitude.
    if (lon_a == moved_b) {
      calc_vert_aligned_segments(segments, lat_a, int32_t(-ANTIMERIDIAN), lat_b, lon_b);
    } else {
      const int64_t moved_a = int64_t(lon_a) - FULL_TURN;
      const int64_t lat_west =
          interpolate(phi_a, phi_b - phi_a, -moved_a - ANTIMERIDIAN, lon_b - moved_a);
      calc_vert_aligned_segments(segments, uint32_t(lat_west), int32_t(-ANTIMERIDIAN), lat_b,
                                 lon_b);
    }
    return true;
  }
  calc_vert_aligned_segments(segments, lat_a, lon_a, lat_b, lon_b);
  // A segment with an end between -90 and +90 degrees is cut directly, even when it spans more
  // than 180 degrees.
  return false;
}

bool calc_aligned_segments(std::vector<Aligned_Segment>& segments, uint64_t code_a,
                           uint64_t code_b) {
  // Upper word in the high half and lower word in the low half, as point_code packs them.
  const Quad_Coord a(uint32_t(code_a >> 32), uint32_t(code_a));
  const Quad_Coord b(uint32_t(code_b >> 32), uint32_t(code_b));
  // The XOR undoes coord_of's sign flip and gives back the signed longitude.
  return calc_aligned_segments(segments, decode_ilat(a), int32_t(decode_ulon(a) ^ 0x80000000u),
                               decode_ilat(b), int32_t(decode_ulon(b) ^ 0x80000000u));
}

}  // namespace Area

bool add_way_to_area_blocks(const std::vector<Quad_Coord>& coords, uint32_t id,
                            std::map<Uint31_Index, std::vector<Area_Block>>& blocks) {
  // Fewer than two positions form no segment, so nothing is appended and the result is false.
  if (coords.size() < 2) return false;
  // The points of the current run, all in cell `block`. Once has_block is set the run is never
  // empty, so back() below has a point.
  std::vector<uint64_t> polyline;
  uint32_t block = 0;
  bool has_block = false;
  // Flips with each antimeridian crossing, so two crossings cancel out and give false.
  bool odd = false;
  for (const Quad_Coord& coord : coords) {
    const uint64_t code = point_code(coord);
    const uint32_t index = block_index_of(coord.upper_word);
    // On entering another cell, the finished run is stored only if it has at least two points. A
    // lone point needs no block of its own: the cut pieces on both sides of it cover its segments.
    if (has_block && index != block) {
      if (polyline.size() >= 2) blocks[Uint31_Index(block)].emplace_back(id, polyline);
      std::vector<Aligned_Segment> pieces;
      odd ^= Area::calc_aligned_segments(pieces, polyline.back(), code);
      for (const Aligned_Segment& piece : pieces) {
        // Pieces carry only the low 40 bits; the block index, whose low byte is clear, supplies
        // the rest of the upper word.
        const uint64_t upper = uint64_t(piece.block_index) << 32;
        blocks[Uint31_Index(piece.block_index)].emplace_back(
            id, std::vector<uint64_t>{upper | piece.first, upper | piece.second});
      }
      // The new run starts with the current point, which is pushed below.
      polyline.clear();
    } else if (polyline.size() == MAX_AREA_BLOCK_POINTS) {
      // A stored block counts its points in 16 bits; the next block goes
      // on from the last point, so no segment is lost.
      blocks[Uint31_Index(block)].emplace_back(id, polyline);
      polyline.erase(polyline.begin(), polyline.end() - 1);
    }
    polyline.push_back(code);
    block = index;
    has_block = true;
  }
  // The final run is stored like the others, only with at least two points.
  if (polyline.size() >= 2) blocks[Uint31_Index(block)].emplace_back(id, polyline);
  return odd;
}
