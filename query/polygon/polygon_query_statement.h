#ifndef TESSEL_QUERY_POLYGON_POLYGON_QUERY_STATEMENT_H
#define TESSEL_QUERY_POLYGON_POLYGON_QUERY_STATEMENT_H

// Selects the nodes inside a polygon given as latitude/longitude pairs,
// or, as a clause of a query, restricts any element type to the polygon.

#include <memory>
#include <string>
#include <vector>

#include "elements/polygon_outline.h"
#include "query/statement.h"
#include "storage/geometry_values.h"

class Polygon_Query_Statement : public Output_Statement {
 public:
  Polygon_Query_Statement(int line_number, const Attributes& attributes,
                          Parsed_Query& global_settings);

  std::string get_name() const override { return "polygon-query"; }
  void execute(Resource_Manager& rman) override;
  // Each call hands out another constraint; the statement owns them all.
  Query_Constraint* get_query_constraint() override;

  std::string dump_xml(const std::string& indent) const override;
  std::string dump_compact_ql(const std::string& indent) const override;
  std::string dump_pretty_ql(const std::string& indent) const override;
  std::string dump_ql_in_query(const std::string& indent) const override;

  // Cut on first use: a request that is only printed never pays for it.
  // The cut checks the request's limits as it goes.
  const Polygon_Outline& outline(Resource_Manager& rman) const;
  // Checks the request's limits on behalf of this statement, counting the
  // bytes of the outline.
  Outline_Check limit_check(Resource_Manager& rman) const;
  bool covers_large_area() const { return large_area_; }

 private:
  std::string point_list() const;

  std::vector<Point_Double> points_;
  mutable std::unique_ptr<Polygon_Outline> outline_;
  bool large_area_ = false;
  std::vector<std::unique_ptr<Query_Constraint>> constraints_;
};

// Whether the box of the points spans more than one square degree; the
// longitudes are taken as given, also across the antimeridian.
bool covers_large_area(const std::vector<Point_Double>& points);

#endif
