#include "query/element_functions/vertex_angle.h"

#include <algorithm>
#include <cmath>

#include "query/element_functions/member_walk.h"
#include "query/number_to_text.h"

namespace {

Cartesian cross(const Cartesian& a, const Cartesian& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

double dot(const Cartesian& a, const Cartesian& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

double norm(const Cartesian& a) { return std::sqrt(dot(a, a)); }

}  // namespace

Cartesian::Cartesian(double lat, double lon) {
  static const double degree = 0.017453292519943295;
  const double lat_rad = lat * degree;
  const double lon_rad = lon * degree;
  x = std::sin(lat_rad);
  y = std::cos(lat_rad) * std::sin(lon_rad);
  z = std::cos(lat_rad) * std::cos(lon_rad);
}

void Way_Vertices::keep_up_to_date(uint32_t way_id, const Opaque_Geometry& geometry) {
  const uint64_t walk = current_member_walk();
  const uint32_t size = geometry.way_size();
  if (valid_ && walk == walk_ && way_id == way_id_ && &geometry == geometry_ && size == size_)
    return;
  // Positions that are missing become the zero vector, which gives no
  // direction to the segments they end.
  points_.assign(size, Cartesian());
  for (uint32_t k = 0; k < size; ++k)
    if (geometry.way_pos_is_valid(k))
      points_[k] = Cartesian(geometry.way_pos_lat(k), geometry.way_pos_lon(k));
  walk_ = walk;
  way_id_ = way_id;
  geometry_ = &geometry;
  size_ = size;
  valid_ = true;
}

std::string Way_Vertices::angle_text(uint32_t way_id, const Opaque_Geometry& geometry,
                                     uint32_t pos) {
  keep_up_to_date(way_id, geometry);
  if (pos == 0)
    return "";
  const std::size_t count = points_.size();
  if (pos >= count || count < 2)
    return "NaN";
  const Cartesian& here = points_[pos];
  const Cartesian& before = points_[pos - 1];
  const Cartesian u = cross(here, before);
  const double u_norm = norm(u);
  if (u_norm < 1e-10)
    return "NaN";
  // At the closing vertex the next segment starts the way again; position
  // 0 is the same node as this one.
  const std::size_t next = pos + 1 < count ? pos + 1 : 1;
  const Cartesian w = cross(points_[next], here);
  const double w_norm = norm(w);
  if (w_norm < 1e-10)
    return "NaN";
  // Rounding can push the cosine of a reversal just past -1.
  const double c = std::clamp(dot(u, w) / u_norm / w_norm, -1.0, 1.0);
  const double degrees = std::acos(c) / 1.5707963267948966 * 90;
  const Cartesian step{here.x - before.x, here.y - before.y, here.z - before.z};
  return fixed_to_string(std::copysign(degrees, dot(step, w)), 3);
}
