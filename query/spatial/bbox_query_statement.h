#ifndef TESSEL_QUERY_SPATIAL_BBOX_QUERY_STATEMENT_H
#define TESSEL_QUERY_SPATIAL_BBOX_QUERY_STATEMENT_H

// Selects by an axis-aligned box of latitude and longitude: standing alone
// it yields the nodes inside the box; as a clause of a query it restricts
// nodes, ways, relations and derived elements to the box. A west edge east
// of the east edge means a box across the antimeridian.

#include <memory>
#include <string>
#include <vector>

#include "elements/bbox_filter.h"
#include "query/statement.h"
#include "storage/geometry_values.h"

class Bbox_Query_Statement : public Output_Statement {
 public:
  Bbox_Query_Statement(int line_number, const Attributes& attributes,
                       Parsed_Query& global_settings);
  // The request-wide box; the caller has checked that it is valid.
  explicit Bbox_Query_Statement(const Bbox_Double& bbox);

  std::string get_name() const override { return "bbox-query"; }
  void execute(Resource_Manager& rman) override;
  Query_Constraint* get_query_constraint() override;

  std::string dump_xml(const std::string& indent) const override;
  std::string dump_compact_ql(const std::string& indent) const override;
  std::string dump_pretty_ql(const std::string& indent) const override;
  std::string dump_ql_in_query(const std::string& indent) const override;

  const Bbox_Double& get_bbox() const { return bbox; }

 private:
  Bbox_Double bbox;
  std::vector<std::unique_ptr<Query_Constraint>> constraints;
};

// The box as a query clause: its ranges are computed once and kept.
class Bbox_Constraint : public Query_Constraint {
 public:
  explicit Bbox_Constraint(const Bbox_Double& bbox) : filter_(bbox) {}

  int delivers_data(Resource_Manager& rman) override;
  bool get_ranges(Resource_Manager& rman, Ranges31& ranges) override;
  bool get_ranges(Resource_Manager& rman, Ranges32& ranges) override;
  void filter(Resource_Manager& rman, Set& into) override;
  void filter(const Statement& query, Resource_Manager& rman, Set& into) override;

 private:
  Bbox_Filter filter_;
};

#endif
