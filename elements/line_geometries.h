/*
 * Declares two geometries for ways behind the Opaque_Geometry interface. Linestring_Geometry holds
 * positions that are all known and reports them as one line. Partial_Way_Geometry holds one entry
 * per way node, placeholders included. It is filled by its constructor or by add_point, which
 * keeps its runs and coordinate flag in step. Both hand their bounds computation to a cache, which
 * the center and side queries read.
 */
#ifndef TESSEL_ELEMENTS_LINE_GEOMETRIES_H
#define TESSEL_ELEMENTS_LINE_GEOMETRIES_H

// Ways: a line of known positions, and a way some of whose positions are
// missing.

#include <memory>
#include <vector>

#include "elements/bounds_cache.h"
#include "storage/opaque_geometry.h"

class Linestring_Geometry : public Opaque_Geometry {
 public:
  // All positions are expected to be valid.
  explicit Linestring_Geometry(const std::vector<Point_Double>& points) : points(points) {}

  std::unique_ptr<Opaque_Geometry> clone() const override;

  // A line without points (a way none of whose positions is known) has no
  // position to report.
  bool has_center() const override { return !points.empty(); }
  double center_lat() const override { return get_bounds().center_lat(); }
  double center_lon() const override { return get_bounds().center_lon(); }
  bool has_bbox() const override { return !points.empty(); }
  double south() const override { return get_bounds().south; }
  double north() const override { return get_bounds().north; }
  double west() const override { return get_bounds().west; }
  double east() const override { return get_bounds().east; }

  bool has_line_geometry() const override { return true; }
  const std::vector<Point_Double>* get_line_geometry() const override { return &points; }

  uint32_t way_size() const override { return points.size(); }
  bool has_faithful_way_geometry() const override { return true; }
  // Any stored position counts as known here, unlike in the partial way.
  bool way_pos_is_valid(uint32_t pos) const override { return pos < points.size(); }
  // Reads without a range check; pos must be below way_size.
  double way_pos_lat(uint32_t pos) const override { return points[pos].lat; }
  double way_pos_lon(uint32_t pos) const override { return points[pos].lon; }

  bool relevant_to_bbox(const Bbox_Double& bbox) const override;

 private:
  const Bbox_Double& get_bounds() const;

  std::vector<Point_Double> points;
  Bounds_Cache bounds;
};

// One entry per way node; placeholders (lat >= 100) stand for missing
// positions. The runs of consecutive known positions are kept alongside so
// that line output needs no rebuild.
class Partial_Way_Geometry : public Opaque_Geometry {
 public:
  Partial_Way_Geometry() = default;
  explicit Partial_Way_Geometry(const std::vector<Point_Double>& points);

  void add_point(const Point_Double& point);

  std::unique_ptr<Opaque_Geometry> clone() const override;

  // has_coords turns true with the first known position and never back. Until then every position
  // query answers 0 and the bounds are never asked for.
  bool has_center() const override { return has_coords; }
  double center_lat() const override { return has_coords ? get_bounds().center_lat() : 0; }
  double center_lon() const override { return has_coords ? get_bounds().center_lon() : 0; }
  bool has_bbox() const override { return has_coords; }
  double south() const override { return has_coords ? get_bounds().south : 0; }
  double north() const override { return has_coords ? get_bounds().north : 0; }
  double west() const override { return has_coords ? get_bounds().west : 0; }
  double east() const override { return has_coords ? get_bounds().east : 0; }

  // A plain line is offered only when the known positions form a single run. A gap between known
  // positions, or no known position at all, leaves only the multiline form.
  bool has_line_geometry() const override { return runs.size() == 1; }
  const std::vector<Point_Double>* get_line_geometry() const override {
    return runs.size() == 1 ? &runs.front() : nullptr;
  }
  // Always offered, as an empty list when no position is known.
  bool has_multiline_geometry() const override { return true; }
  const std::vector<std::vector<Point_Double>>* get_multiline_geometry() const override {
    return &runs;
  }

  uint32_t way_size() const override { return points.size(); }
  bool has_faithful_way_geometry() const override { return true; }
  // Unlike the full line, a placeholder position counts as not valid.
  bool way_pos_is_valid(uint32_t pos) const override {
    return pos < points.size() && points[pos].lat < 100.0;
  }
  // pos must be below way_size; at a placeholder this returns the placeholder value itself.
  double way_pos_lat(uint32_t pos) const override { return points[pos].lat; }
  double way_pos_lon(uint32_t pos) const override { return points[pos].lon; }

  bool relevant_to_bbox(const Bbox_Double& bbox) const override;

 private:
  const Bbox_Double& get_bounds() const;

  // One entry per way node, in order, placeholders included.
  std::vector<Point_Double> points;
  // Copies of the known points only, grouped into maximal runs of consecutive known positions.
  std::vector<std::vector<Point_Double>> runs;
  Bounds_Cache bounds;
  bool has_coords = false;
};

#endif
