#include "elements/area_block_tests.h"

#include <cmath>

namespace {

struct Local_Point {
  uint32_t lat;
  uint32_t lon;
};

// Coordinates of a block point with block index 0: the low 20 bits of the
// latitude and of the biased longitude, the longitude with bit 31 set (the
// signed longitude read as unsigned). Blocks of one index share all higher
// bits, so these compare and subtract like the full coordinates.
std::vector<Local_Point> local_points(const Area_Block& block) {
  std::vector<Local_Point> result;
  result.reserve(block.points.size());
  for (uint64_t point : block.points) {
    const Quad_Coord coord(uint32_t(point >> 32) & 0xFFu, uint32_t(point));
    result.push_back({decode_ilat(coord), decode_ulon(coord) ^ 0x80000000u});
  }
  return result;
}

}  // namespace

int check_area_block(uint32_t block_index, const Area_Block& block, uint32_t lat, int32_t lon) {
  if (block.points.size() < 2) return 0;
  auto lat_lon = [block_index](uint64_t point, uint32_t& point_lat, int32_t& point_lon) {
    const Quad_Coord coord(block_index | (uint32_t(point >> 32) & 0xFFu), uint32_t(point));
    point_lat = decode_ilat(coord);
    point_lon = int32_t(decode_ulon(coord) ^ 0x80000000u);
  };
  int result = 0;
  uint32_t lat_p;
  int32_t lon_p;
  lat_lon(block.points[0], lat_p, lon_p);
  for (size_t i = 1; i < block.points.size(); ++i) {
    uint32_t lat_q;
    int32_t lon_q;
    lat_lon(block.points[i], lat_q, lon_q);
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

int ordered_a_intersects_inner(uint32_t a_lat, uint32_t a_lon, uint32_t b_lat, uint32_t b_lon,
                               uint32_t c_lat, uint32_t c_lon, uint32_t d_lat, uint32_t d_lon) {
  // The expressions keep one fixed order of operations: results on the
  // one-unit tolerance depend on their rounding.
  const double alat = a_lat, alon = a_lon, blat = b_lat, blon = b_lon;
  const double clat = c_lat, clon = c_lon, dlat = d_lat, dlon = d_lon;
  if (c_lon == d_lon) {
    if (!(a_lon < c_lon && c_lon < b_lon)) return 0;
    const double y = (blat - alat) * ((clon - alon) / (blon - alon)) + alat;
    return (clat < y && y < dlat) || (dlat < y && y < clat) ? SEGMENTS_CROSS : 0;
  }
  // West and east end of the second segment.
  const bool c_west = c_lon < d_lon;
  const double wlat = c_west ? clat : dlat, wlon = c_west ? clon : dlon;
  const double elat = c_west ? dlat : clat, elon = c_west ? dlon : clon;
  if (wlon >= blon || alon >= elon) return 0;
  const double d_lat_a = blat - alat;
  const double d_lon_a = blon - alon;
  const double d_lat_s = elat - wlat;
  const double d_lon_s = elon - wlon;
  const double det = d_lat_a * d_lon_s - d_lon_a * d_lat_s;
  if (det == 0) {
    if (std::fabs(alat - d_lat_s * ((alon - wlon) / d_lon_s) - wlat) <= 1) return 1;
    if (std::fabs(blat - d_lat_s * ((blon - wlon) / d_lon_s) - wlat) <= 1) return 1;
    return 0;
  }
  const double x =
      d_lon_s * (d_lon_a * ((d_lat_a * (alon / d_lon_a) + (wlat - alat) - d_lat_s * (wlon / d_lon_s)) /
                            det));
  if (x > elon || x < wlon || x >= blon || x <= alon) return 0;
  // Segments that only share an end do not cross.
  const bool shares_west = alat == wlat && alon == wlon;
  const bool shares_east = blat == elat && blon == elon;
  return shares_west || shares_east ? 0 : SEGMENTS_CROSS;
}

int intersects_inner(const Area_Block& first, const Area_Block& second) {
  const std::vector<Local_Point> first_points = local_points(first);
  const std::vector<Local_Point> second_points = local_points(second);
  for (size_t i = 1; i < first_points.size(); ++i) {
    const Local_Point& p = first_points[i - 1];
    const Local_Point& q = first_points[i];
    for (size_t j = 1; j < second_points.size(); ++j) {
      const Local_Point& s = second_points[j - 1];
      const Local_Point& t = second_points[j];
      int result = 0;
      if (p.lon < q.lon) {
        result = ordered_a_intersects_inner(p.lat, p.lon, q.lat, q.lon, s.lat, s.lon, t.lat, t.lon);
      } else if (p.lon > q.lon) {
        result = ordered_a_intersects_inner(q.lat, q.lon, p.lat, p.lon, s.lat, s.lon, t.lat, t.lon);
      } else {
        const uint32_t m = p.lon;
        if ((s.lon < t.lon && s.lon < m && m < t.lon) || (s.lon > t.lon && t.lon < m && m < s.lon)) {
          const double y = (double(t.lat) - double(s.lat)) *
                               ((double(m) - double(s.lon)) / (double(t.lon) - double(s.lon))) +
                           double(s.lat);
          if ((p.lat < y && y < q.lat) || (q.lat < y && y < p.lat)) result = SEGMENTS_CROSS;
        } else if (s.lon == m && t.lon == m) {
          if (std::min(s.lat, t.lat) < std::max(p.lat, q.lat) &&
              std::min(p.lat, q.lat) < std::max(s.lat, t.lat))
            result = 1;
        }
      }
      if (result != 0) return result;
    }
  }
  return 0;
}

void has_inner_points(const Area_Block& first, const Area_Block& second, int& state) {
  const std::vector<Local_Point> points = local_points(first);
  for (size_t i = 1; i < points.size(); ++i) {
    const uint32_t lat = uint32_t((uint64_t(points[i - 1].lat) + points[i].lat) / 2);
    const uint32_t lon =
        uint32_t((uint64_t(points[i - 1].lon & 0x7FFFFFFFu) + (points[i].lon & 0x7FFFFFFFu)) / 2) |
        0x80000000u;
    const int answer = check_area_block(0, second, lat, int32_t(lon));
    if (answer == ON_AREA_BORDER)
      state = ON_AREA_BORDER;
    else
      state ^= answer;
  }
}
