#ifndef TESSEL_QUERY_AREAS_AREA_CONSTRAINT_H
#define TESSEL_QUERY_AREAS_AREA_CONSTRAINT_H

// Stored areas as a clause of a query: the node tiles and way indexes
// their blocks cover, and the exact test of every element against them.

#include <set>

#include "query/statement.h"

class Area_Query_Statement;

class Area_Constraint : public Query_Constraint {
 public:
  explicit Area_Constraint(Area_Query_Statement& area) : area_(area) {}

  // Few blocks make a cheap starting point (2), many less so (1).
  int delivers_data(Resource_Manager& rman) override;
  bool get_ranges(Resource_Manager& rman, Ranges32& ranges) override;
  bool get_ranges(Resource_Manager& rman, Ranges31& ranges) override;
  // Ways and relations by index.
  void filter(Resource_Manager& rman, Set& into) override;
  // Nodes by position (an outline counts as inside), ways by reaching into
  // an area, relations by a member node or way inside.
  void filter(const Statement& query, Resource_Manager& rman, Set& into) override;

 private:
  // The block indexes to test against now; false when the input set is
  // missing.
  bool current_block_indexes(Resource_Manager& rman, std::set<Uint31_Index>& indexes);

  Area_Query_Statement& area_;
};

// One node tile range per block index: the 256 tiles of its cell.
Query_Constraint::Ranges32 copy_discrete_to_area_ranges(const std::set<Uint31_Index>& indexes);

#endif
