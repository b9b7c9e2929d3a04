#ifndef TESSEL_QUERY_POLYGON_POLYGON_CONSTRAINT_H
#define TESSEL_QUERY_POLYGON_POLYGON_CONSTRAINT_H

// The polygon as a clause of a query: its index ranges and its two filter
// stages. It keeps nothing of its own; every answer is computed anew from
// the statement's outline.

#include "query/statement.h"

class Polygon_Query_Statement;

class Polygon_Constraint : public Query_Constraint {
 public:
  explicit Polygon_Constraint(const Polygon_Query_Statement& polygon) : polygon_(polygon) {}

  // A small polygon is a cheap starting point (2), a large one less so (1).
  int delivers_data(Resource_Manager& rman) override;
  bool get_ranges(Resource_Manager& rman, Ranges31& ranges) override;
  bool get_ranges(Resource_Manager& rman, Ranges32& ranges) override;
  // Nodes by position, ways and relations by index.
  void filter(Resource_Manager& rman, Set& into) override;
  // Ways by their positions, relations by their member nodes and ways.
  void filter(const Statement& query, Resource_Manager& rman, Set& into) override;

 private:
  const Polygon_Query_Statement& polygon_;
};

#endif
