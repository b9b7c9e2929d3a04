#ifndef TESSEL_QUERY_SETS_ID_QUERY_CONSTRAINT_H
#define TESSEL_QUERY_SETS_ID_QUERY_CONSTRAINT_H

// The query clause of an id-query: the listed ids, the index ranges that
// hold them and a filter that keeps only them. A clause of one type lets
// no element of another type through.

#include <vector>

#include "query/statement.h"

class Id_Query_Statement;

class Id_Query_Constraint : public Query_Constraint {
 public:
  explicit Id_Query_Constraint(const Id_Query_Statement& statement) : stmt(statement) {}

  int delivers_data(Resource_Manager&) override { return 2; }
  bool get_ranges(Resource_Manager& rman, Ranges31& ranges) override;
  bool get_ranges(Resource_Manager& rman, Ranges32& ranges) override;
  bool get_node_ids(Resource_Manager& rman, std::vector<Uint64>& ids) override;
  bool get_way_ids(Resource_Manager& rman, std::vector<Uint32_Index>& ids) override;
  bool get_relation_ids(Resource_Manager& rman, std::vector<Uint32_Index>& ids) override;
  bool get_area_ids(Resource_Manager& rman, std::vector<Uint32_Index>& ids) override;
  void filter(Resource_Manager& rman, Set& into) override;

 private:
  const Id_Query_Statement& stmt;
};

#endif
