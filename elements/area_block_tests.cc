/*
 * Geometric tests on pieces of an area outline in fixed-point coordinates: a point test by
 * crossing parity along a line due south, a segment crossing test, and a midpoint test that runs
 * the point test on the middle of each segment. Stored block points are decoded into Block_Point
 * values first, and each block form decodes its blocks and calls the matching point form. The
 * point test and the midpoint fold return bit patterns that callers combine by exclusive or over
 * blocks, and ON_AREA_BORDER is a final answer. The crossing tests work in coordinates local to
 * one block index and stop at the first segment pair that gives a nonzero answer.
 */
#include "elements/area_block_tests.h"

#include <cmath>

Block_Point decode_block_point(uint32_t block_index, uint64_t point) {
  const Quad_Coord coord(block_index | (uint32_t(point >> 32) & 0xFFu), uint32_t(point));
  // The block index gives the high bits of the upper word and the point gives its low byte. XOR
  // with the top bit turns the biased unsigned longitude into a signed one, so 0x80000000 becomes
  // 0.
  return {decode_ilat(coord), int32_t(decode_ulon(coord) ^ 0x80000000u)};
}

std::vector<Block_Point> decode_block_points(uint32_t block_index, const Area_Block& block) {
  std::vector<Block_Point> result;
  result.reserve(block.points.size());
  for (uint64_t point : block.points) result.push_back(decode_block_point(block_index, point));
  return result;
}

int check_area_points(Block_Points polyline, uint32_t lat, int32_t lon) {
  // Fewer than two points form no segment and contribute 0.
  if (polyline.size < 2) return 0;
  int result = 0;
  uint32_t lat_p = polyline.data[0].lat;
  int32_t lon_p = polyline.data[0].lon;
  for (size_t i = 1; i < polyline.size; ++i) {
    const uint32_t lat_q = polyline.data[i].lat;
    const int32_t lon_q = polyline.data[i].lon;
    if (lon_p == lon_q) {
      // Along a meridian the segment can only be the border.
      if (lon == lon_p && ((lat_p <= lat && lat <= lat_q) || (lat_q <= lat && lat <= lat_p)))
        return ON_AREA_BORDER;
    } else {
      const bool p_west = lon_p < lon_q;
      const int32_t lon_w = p_west ? lon_p : lon_q;
      const int32_t lon_e = p_west ? lon_q : lon_p;
      const uint32_t lat_w = p_west ? lat_p : lat_q;
      const uint32_t lat_e = p_west ? lat_q : lat_p;
      if (lon_w <= lon && lon <= lon_e) {
        // An end on the point's meridian flips only its own bit, so a
        // boundary that merely touches the meridian there flips it twice.
        if (lon == lon_e) {
          // Example: an outline that comes from the west to a vertex on the meridian and goes back
          // west makes that vertex the east end of both segments, flipping bit 4 twice to 0. An
          // outline that passes through is the east end of one segment and the west end of the
          // next, flips 4 and 2, and gives 6, the same as a crossing.
          if (lat_e == lat) return ON_AREA_BORDER;
          if (lat_e < lat) result ^= 4;
        } else if (lon == lon_w) {
          if (lat_w == lat) return ON_AREA_BORDER;
          if (lat_w < lat) result ^= 2;
        } else {
          // 128 bits: a damaged block may span more than one cell.
          const uint32_t y = uint32_t(
              int64_t(lat_q) + int64_t((__int128)(int64_t(lon) - lon_q) *
                                       (int64_t(lat_p) - int64_t(lat_q)) / (int64_t(lon_p) - lon_q)));
          // y is the segment's latitude at the point's longitude, interpolated from q and rounded
          // toward zero. A crossing counts only south of the point, and y equal to lat puts the
          // point on the border.
          if (y == lat) return ON_AREA_BORDER;
          if (y < lat) result ^= 6;
        }
      }
    }
    lat_p = lat_q;
    lon_p = lon_q;
  }
  return result;
}

int check_area_block(uint32_t block_index, const Area_Block& block, uint32_t lat, int32_t lon) {
  if (block.points.size() < 2) return 0;
  return check_area_points(decode_block_points(block_index, block), lat, lon);
}

int ordered_a_intersects_inner(uint32_t a_lat, uint32_t a_lon, uint32_t b_lat, uint32_t b_lon,
                               uint32_t c_lat, uint32_t c_lon, uint32_t d_lat, uint32_t d_lon) {
  // The expressions keep one fixed order of operations: results on the
  // one-unit tolerance depend on their rounding.
  const double alat = a_lat, alon = a_lon, blat = b_lat, blon = b_lon;
  const double clat = c_lat, clon = c_lon, dlat = d_lat, dlon = d_lon;
  // If the second segment is vertical, it crosses only when its meridian lies strictly between a
  // and b and the latitude of a-b there falls strictly inside c-d.
  if (c_lon == d_lon) {
    if (!(a_lon < c_lon && c_lon < b_lon)) return 0;
    const double y = (blat - alat) * ((clon - alon) / (blon - alon)) + alat;
    return (clat < y && y < dlat) || (dlat < y && y < clat) ? SEGMENTS_CROSS : 0;
  }
  // West and east end of the second segment.
  const bool c_west = c_lon < d_lon;
  const double wlat = c_west ? clat : dlat, wlon = c_west ? clon : dlon;
  const double elat = c_west ? dlat : clat, elon = c_west ? dlon : clon;
  // Longitude ranges that do not overlap cannot meet; touching at one end (wlon == blon) also
  // counts as apart.
  if (wlon >= blon || alon >= elon) return 0;
  const double d_lat_a = blat - alat;
  const double d_lon_a = blon - alon;
  const double d_lat_s = elat - wlat;
  const double d_lon_s = elon - wlon;
  const double det = d_lat_a * d_lon_s - d_lon_a * d_lat_s;
  if (det == 0) {
    // The segments are parallel: the line through w-e is evaluated at a's and at b's longitude,
    // and the answer is 1 when either end lies within one unit of it.
    if (std::fabs(alat - d_lat_s * ((alon - wlon) / d_lon_s) - wlat) <= 1) return 1;
    if (std::fabs(blat - d_lat_s * ((blon - wlon) / d_lon_s) - wlat) <= 1) return 1;
    return 0;
  }
  // x is the longitude where the two lines meet. For a (0,0), b (10,10), c (10,0), d (0,10) as
  // (lat, lon): w is c, det is 200, the bracket is 10, and x = 10 * (10 * (10 / 200)) = 5, so the
  // answer is SEGMENTS_CROSS.
  const double x =
      d_lon_s * (d_lon_a * ((d_lat_a * (alon / d_lon_a) + (wlat - alat) - d_lat_s * (wlon / d_lon_s)) /
                            det));
  // Both segments are graphs over longitude, so the meeting point lies on both exactly when x is
  // in both longitude ranges; the longitudes of a and b themselves are excluded.
  if (x > elon || x < wlon || x >= blon || x <= alon) return 0;
  // Segments that only share an end do not cross.
  const bool shares_west = alat == wlat && alon == wlon;
  const bool shares_east = blat == elat && blon == elon;
  return shares_west || shares_east ? 0 : SEGMENTS_CROSS;
}

int intersects_inner(Block_Points first, Block_Points second) {
  for (size_t i = 1; i < first.size; ++i) {
    // Longitudes are read as unsigned; local coordinates all have bit 31 set, so their order is
    // kept.
    const uint32_t p_lat = first.data[i - 1].lat, p_lon = uint32_t(first.data[i - 1].lon);
    const uint32_t q_lat = first.data[i].lat, q_lon = uint32_t(first.data[i].lon);
    for (size_t j = 1; j < second.size; ++j) {
      const uint32_t s_lat = second.data[j - 1].lat, s_lon = uint32_t(second.data[j - 1].lon);
      const uint32_t t_lat = second.data[j].lat, t_lon = uint32_t(second.data[j].lon);
      int result = 0;
      // The first segment is passed west end first, which ordered_a_intersects_inner requires.
      if (p_lon < q_lon) {
        result = ordered_a_intersects_inner(p_lat, p_lon, q_lat, q_lon, s_lat, s_lon, t_lat, t_lon);
      } else if (p_lon > q_lon) {
        result = ordered_a_intersects_inner(q_lat, q_lon, p_lat, p_lon, s_lat, s_lon, t_lat, t_lon);
      } else {
        // A vertical first segment has no west end. A second segment that strictly spans its
        // meridian crosses when its latitude there is strictly inside; two vertical segments on
        // one meridian with overlapping latitudes give 1.
        const uint32_t m = p_lon;
        if ((s_lon < t_lon && s_lon < m && m < t_lon) ||
            (s_lon > t_lon && t_lon < m && m < s_lon)) {
          const double y = (double(t_lat) - double(s_lat)) *
                               ((double(m) - double(s_lon)) / (double(t_lon) - double(s_lon))) +
                           double(s_lat);
          if ((p_lat < y && y < q_lat) || (q_lat < y && y < p_lat)) result = SEGMENTS_CROSS;
        } else if (s_lon == m && t_lon == m) {
          if (std::min(s_lat, t_lat) < std::max(p_lat, q_lat) &&
              std::min(p_lat, q_lat) < std::max(s_lat, t_lat))
            result = 1;
        }
      }
      // Only the first nonzero pair is reported, so a 1 found first hides a later crossing.
      if (result != 0) return result;
    }
  }
  return 0;
}

int intersects_inner(const Area_Block& first, const Area_Block& second) {
  // Block index 0 decodes both blocks into local coordinates, which compare correctly because both
  // blocks share one index.
  return intersects_inner(decode_block_points(0, first), decode_block_points(0, second));
}

void has_inner_points(Block_Points first, Block_Points second, int& state) {
  for (size_t i = 1; i < first.size; ++i) {
    const Block_Point& p = first.data[i - 1];
    const Block_Point& q = first.data[i];
    // The 64-bit sum keeps two large latitudes from overflowing.
    const uint32_t lat = uint32_t((uint64_t(p.lat) + q.lat) / 2);
    // The longitude midpoint is taken over the low 31 bits and bit 31 is set again, keeping the
    // local form: 0x80000002 and 0x80000006 give 0x80000004.
    const uint32_t lon =
        uint32_t((uint64_t(uint32_t(p.lon) & 0x7FFFFFFFu) + (uint32_t(q.lon) & 0x7FFFFFFFu)) / 2) |
        0x80000000u;
    const int answer = check_area_points(second, lat, int32_t(lon));
    // A border answer replaces the state; other answers toggle bits, so two answers with the same
    // bits cancel out.
    if (answer == ON_AREA_BORDER)
      state = ON_AREA_BORDER;
    else
      state ^= answer;
  }
}

void has_inner_points(const Area_Block& first, const Area_Block& second, int& state) {
  has_inner_points(decode_block_points(0, first), decode_block_points(0, second), state);
}
