#include "elements/geometry_trace.h"

#include <algorithm>
#include <cstddef>
#include <map>
#include <set>
#include <vector>

#include "elements/geometry_flattening.h"
#include "elements/simple_geometries.h"

namespace {

bool less_by_lat(const Point_Double& a, const Point_Double& b) {
  if (a.lat != b.lat) return a.lat < b.lat;
  return a.lon < b.lon;
}

bool equal(const Point_Double& a, const Point_Double& b) {
  return a.lat == b.lat && a.lon == b.lon;
}

struct Point_Double_By_Lat {
  bool operator()(const Point_Double& a, const Point_Double& b) const { return less_by_lat(a, b); }
};

// The i-th point of a line read from its smaller end.
class Canonical_Reader {
 public:
  explicit Canonical_Reader(const std::vector<Point_Double>& line)
      : line(line), backwards(!line.empty() && less_by_lat(line.back(), line.front())) {}
  const Point_Double& operator[](std::size_t i) const {
    return backwards ? line[line.size() - 1 - i] : line[i];
  }

 private:
  const std::vector<Point_Double>& line;
  bool backwards;
};

}  // namespace

bool Linestring_Geometry_Ptr::operator<(const Linestring_Geometry_Ptr& rhs) const {
  if (!rhs.ptr) return false;
  if (!ptr) return true;
  const std::vector<Point_Double>& a = *ptr->get_line_geometry();
  const std::vector<Point_Double>& b = *rhs.ptr->get_line_geometry();
  if (a.size() != b.size()) return a.size() < b.size();
  const Canonical_Reader read_a(a);
  const Canonical_Reader read_b(b);
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!equal(read_a[i], read_b[i])) return less_by_lat(read_a[i], read_b[i]);
  }
  return false;
}

std::unique_ptr<Compound_Geometry> make_trace(const Opaque_Geometry& geometry) {
  std::vector<Point_Double> points;
  std::vector<std::vector<Point_Double>> lines;
  collect_components(points, lines, geometry);

  std::sort(points.begin(), points.end(), less_by_lat);
  points.erase(std::unique(points.begin(), points.end(), equal), points.end());

  // A vertex with a count of 2 or more ends a piece.
  std::map<Point_Double, unsigned, Point_Double_By_Lat> count;
  for (const Point_Double& point : points) ++count[point];
  for (const auto& line : lines) {
    if (line.empty()) continue;
    count[line.front()] += 2;
    count[line.back()] += 2;
    for (std::size_t i = 1; i + 1 < line.size(); ++i) ++count[line[i]];
  }

  auto result = std::make_unique<Compound_Geometry>();
  for (const Point_Double& point : points)
    result->add_component(std::make_unique<Point_Geometry>(point.lat, point.lon));

  std::set<Linestring_Geometry_Ptr> added;
  auto add_piece = [&](const std::vector<Point_Double>& piece) {
    auto line = std::make_unique<Linestring_Geometry>(piece);
    // The key points at the line on the heap, which moves into the result.
    if (added.insert(Linestring_Geometry_Ptr(line.get())).second)
      result->add_component(std::move(line));
  };
  for (const auto& line : lines) {
    if (line.empty()) continue;
    std::vector<Point_Double> piece{line.front()};
    for (std::size_t i = 1; i + 1 < line.size(); ++i) {
      piece.push_back(line[i]);
      if (count[line[i]] >= 2) {
        add_piece(piece);
        piece.assign(1, line[i]);
      }
    }
    piece.push_back(line.back());
    add_piece(piece);
  }
  return result;
}
