#ifndef TESSEL_ELEMENTS_POLYGON_GEOMETRIES_H
#define TESSEL_ELEMENTS_POLYGON_GEOMETRIES_H

// Polygons as rings of positions, every ring ending with its first point.
// A free polygon keeps its rings as given; a rebuilt one has rings that do
// not cross and run with the inside on their left.

#include <memory>
#include <vector>

#include "elements/bounds_cache.h"
#include "storage/opaque_geometry.h"

class Free_Polygon_Geometry : public Opaque_Geometry {
 public:
  Free_Polygon_Geometry() = default;
  // Each ring needs at least one point; open rings are closed.
  explicit Free_Polygon_Geometry(const std::vector<std::vector<Point_Double>>& rings);

  // Fewer than two points are ignored.
  void add_linestring(const std::vector<Point_Double>& linestring);

  std::unique_ptr<Opaque_Geometry> clone() const override;

  // A polygon without rings has no position to report.
  bool has_center() const override { return !rings.empty(); }
  double center_lat() const override { return get_bounds().center_lat(); }
  double center_lon() const override { return get_bounds().center_lon(); }
  bool has_bbox() const override { return !rings.empty(); }
  double south() const override { return get_bounds().south; }
  double north() const override { return get_bounds().north; }
  double west() const override { return get_bounds().west; }
  double east() const override { return get_bounds().east; }

  bool has_multiline_geometry() const override { return true; }
  const std::vector<std::vector<Point_Double>>* get_multiline_geometry() const override {
    return &rings;
  }

  // Only the boundary counts: a box wholly inside is not relevant.
  bool relevant_to_bbox(const Bbox_Double& bbox) const override;

 private:
  const Bbox_Double& get_bounds() const;

  std::vector<std::vector<Point_Double>> rings;
  Bounds_Cache bounds;
};

class RHR_Polygon_Geometry : public Opaque_Geometry {
 public:
  // Rebuilds the rings of a polygon whose rings may cross or touch.
  explicit RHR_Polygon_Geometry(const Free_Polygon_Geometry& polygon);
  // Takes rings that are already rebuilt, as they are.
  explicit RHR_Polygon_Geometry(const std::vector<std::vector<Point_Double>>& rings)
      : rings(rings) {}

  std::unique_ptr<Opaque_Geometry> clone() const override;

  // A polygon without rings has no position to report.
  bool has_center() const override { return !rings.empty(); }
  double center_lat() const override { return get_bounds().center_lat(); }
  double center_lon() const override { return get_bounds().center_lon(); }
  bool has_bbox() const override { return !rings.empty(); }
  double south() const override { return get_bounds().south; }
  double north() const override { return get_bounds().north; }
  double west() const override { return get_bounds().west; }
  double east() const override { return get_bounds().east; }

  bool has_multiline_geometry() const override { return true; }
  const std::vector<std::vector<Point_Double>>* get_multiline_geometry() const override {
    return &rings;
  }

  // The boundary, and also a box whose centre lies inside or on it.
  bool relevant_to_bbox(const Bbox_Double& bbox) const override;

 private:
  const Bbox_Double& get_bounds() const;

  std::vector<std::vector<Point_Double>> rings;
  Bounds_Cache bounds;
};

#endif
