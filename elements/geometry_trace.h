#ifndef TESSEL_ELEMENTS_GEOMETRY_TRACE_H
#define TESSEL_ELEMENTS_GEOMETRY_TRACE_H

// The trace of a geometry: its distinct standalone points, then its lines
// cut at every vertex shared with another line, a line end or a point,
// each piece once whatever its direction.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "elements/compound_geometries.h"
#include "elements/geometry_flattening.h"
#include "elements/geometry_size.h"
#include "elements/geometry_work.h"
#include "elements/line_geometries.h"
#include "elements/simple_geometries.h"

// A non-owning set key under which a line and its reverse are equivalent.
struct Linestring_Geometry_Ptr {
  const Linestring_Geometry* ptr = nullptr;

  explicit Linestring_Geometry_Ptr(const Linestring_Geometry* ptr) : ptr(ptr) {}
  // Shorter lines first; lines of equal size by their points read in
  // canonical direction (from the smaller end).
  bool operator<(const Linestring_Geometry_Ptr& rhs) const;
};

namespace trace_detail {

inline bool less_by_lat(const Point_Double& a, const Point_Double& b) {
  if (a.lat != b.lat) return a.lat < b.lat;
  return a.lon < b.lon;
}

inline bool equal(const Point_Double& a, const Point_Double& b) {
  return a.lat == b.lat && a.lon == b.lon;
}

struct Point_Double_By_Lat {
  bool operator()(const Point_Double& a, const Point_Double& b) const { return less_by_lat(a, b); }
};

// Estimated bytes of a node of the vertex counts and of the set of pieces,
// and of a component's place in the result.
constexpr uint64_t count_node_bytes = 64;
constexpr uint64_t piece_node_bytes = 48;
constexpr uint64_t component_bytes = sizeof(std::unique_ptr<Opaque_Geometry>);

}  // namespace trace_detail

// Every vertex and every compared point is work; the vertex counts and the
// trace are held as they grow.
template <typename Work>
std::unique_ptr<Compound_Geometry> make_trace(const Opaque_Geometry& geometry, Work& work) {
  using namespace trace_detail;
  std::vector<Point_Double> points;
  std::vector<const std::vector<Point_Double>*> lines;
  collect_components(points, lines, geometry, work);
  const uint64_t parts_bytes =
      points.capacity() * sizeof(Point_Double) + lines.capacity() * sizeof(void*);

  sort_unique_points(points, Point_Double_By_Lat(), equal, work);

  // A vertex with a count of 2 or more ends a piece.
  std::map<Point_Double, unsigned, Point_Double_By_Lat> count;
  auto counted = [&](const Point_Double& point, unsigned times) {
    count[point] += times;
    work.keep_in_all(parts_bytes + count.size() * count_node_bytes);
    work.done(1, 0);
  };
  for (const Point_Double& point : points) counted(point, 1);
  for (const auto* line : lines) {
    if (line->empty()) continue;
    counted(line->front(), 2);
    counted(line->back(), 2);
    for (std::size_t i = 1; i + 1 < line->size(); ++i) counted((*line)[i], 1);
  }
  const uint64_t counts_bytes = parts_bytes + count.size() * count_node_bytes;

  auto result = std::make_unique<Compound_Geometry>();
  uint64_t result_bytes = 0;
  auto add = [&](std::unique_ptr<Opaque_Geometry> component, uint64_t bytes) {
    result->add_component(std::move(component));
    result_bytes += bytes + component_bytes;
    work.keep_in_all(counts_bytes + result_bytes);
  };
  for (const Point_Double& point : points) {
    auto component = std::make_unique<Point_Geometry>(point.lat, point.lon);
    const uint64_t bytes = geometry_bytes(*component);
    add(std::move(component), bytes);
    work.done(1, 0);
  }

  std::set<Linestring_Geometry_Ptr> added;
  auto add_piece = [&](const std::vector<Point_Double>& piece) {
    auto line = std::make_unique<Linestring_Geometry>(piece);
    // The key points at the line on the heap, which moves into the result.
    if (added.insert(Linestring_Geometry_Ptr(line.get())).second) {
      const uint64_t bytes = geometry_bytes(*line) + piece_node_bytes;
      add(std::move(line), bytes);
    }
  };
  for (const auto* line : lines) {
    if (line->empty()) continue;
    std::vector<Point_Double> piece{line->front()};
    for (std::size_t i = 1; i + 1 < line->size(); ++i) {
      piece.push_back((*line)[i]);
      if (count[(*line)[i]] >= 2) {
        add_piece(piece);
        piece.assign(1, (*line)[i]);
      }
      work.done(1, 0);
    }
    piece.push_back(line->back());
    add_piece(piece);
    work.done(1, 0);
  }
  return result;
}

inline std::unique_ptr<Compound_Geometry> make_trace(const Opaque_Geometry& geometry) {
  Unchecked_Work unchecked;
  return make_trace(geometry, unchecked);
}

#endif
