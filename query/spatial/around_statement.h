#ifndef TESSEL_QUERY_SPATIAL_AROUND_STATEMENT_H
#define TESSEL_QUERY_SPATIAL_AROUND_STATEMENT_H

// Selects what lies within a radius in meters of a point, of a polyline or
// of the elements of an input set. Standing alone it yields nodes; as a
// clause of a query it also selects ways and relations.

#include <memory>
#include <string>
#include <vector>

#include "query/spatial/around_range_cache.h"
#include "query/spatial/around_ranges.h"
#include "query/spatial/around_reference.h"
#include "query/statement.h"
#include "storage/geometry_values.h"

class Around_Statement : public Output_Statement {
 public:
  Around_Statement(int line_number, const Attributes& attributes, Parsed_Query& global_settings);

  std::string get_name() const override { return "around"; }
  void execute(Resource_Manager& rman) override;
  Query_Constraint* get_query_constraint() override;

  std::string dump_xml(const std::string& indent) const override;
  std::string dump_compact_ql(const std::string& indent) const override;
  std::string dump_pretty_ql(const std::string& indent) const override;
  std::string dump_ql_in_query(const std::string& indent) const override;

  const std::string& get_input() const { return input; }
  double get_radius() const { return radius; }
  // None: around the input set; one: around a point; more: a polyline.
  const std::vector<Point_Double>& get_points() const { return points; }

  // Node tiles to read for the input set (used only in set mode); the
  // health check runs while a large set is widened. Kept until the source
  // tiles change.
  const Node_Ranges& calc_ranges(const Set& input_set, Resource_Manager& rman) const;
  // The way and relation indexes over the tiles of calc_ranges.
  const Way_Ranges& calc_parent_ranges(const Set& input_set, Resource_Manager& rman) const;
  // The node tiles to read for nodes: those of calc_ranges, narrowed to the
  // search boxes of the reference positions when the reference is made of
  // positions only (a point, or an input of nodes). A node outside them is
  // never compared with a reference, so the answer stays the same.
  const Node_Ranges& calc_node_ranges(const Set& input_set, Resource_Manager& rman) const;
  // Rebuilds the reference geometry from the point, the polyline or the
  // input set.
  void calc_lat_lons(const Set& input_set, const Statement& stmt, Resource_Manager& rman);
  const Around_Reference& reference() const { return reference_; }

 private:
  void read_polyline(const std::string& text);
  // The tiles of the point, of the polyline's enclosing index or of the
  // input set, before widening.
  Node_Ranges source_ranges(const Set& input_set) const;
  Node_Ranges narrow_to_positions(const Node_Ranges& ranges, const Set& input_set,
                                  Resource_Manager& rman) const;

  std::string input;
  double radius = 0;
  std::vector<Point_Double> points;
  Around_Reference reference_;
  mutable Around_Range_Cache range_cache_;
  // The node ranges of an input set, narrowed to its positions.
  mutable Node_Ranges narrowed_;
  std::vector<std::unique_ptr<Query_Constraint>> constraints;
};

class Around_Constraint : public Query_Constraint {
 public:
  explicit Around_Constraint(Around_Statement& around_) : around(around_) {}

  int delivers_data(Resource_Manager& rman) override;
  bool get_ranges(Resource_Manager& rman, Ranges31& ranges) override;
  bool get_ranges(Resource_Manager& rman, Ranges32& ranges) override;
  void filter(Resource_Manager& rman, Set& into) override;
  void filter(const Statement& query, Resource_Manager& rman, Set& into) override;

 private:
  Around_Statement& around;
};

#endif
