#ifndef TESSEL_QUERY_EDITS_CHANGED_CONSTRAINT_H
#define TESSEL_QUERY_EDITS_CHANGED_CONSTRAINT_H

// What a changed clause gives a query: the changed ids of each kind as the
// start of its search, and afterwards the cut to the changed elements.

#include "query/statement.h"

class Changed_Statement;

class Changed_Constraint : public Query_Constraint {
 public:
  explicit Changed_Constraint(const Changed_Statement& changed) : changed_(changed) {}

  // Small lists of ids: a good start for the query.
  int delivers_data(Resource_Manager&) override { return 2; }
  bool get_node_ids(Resource_Manager& rman, std::vector<Uint64>& ids) override;
  bool get_way_ids(Resource_Manager& rman, std::vector<Uint32_Index>& ids) override;
  bool get_relation_ids(Resource_Manager& rman, std::vector<Uint32_Index>& ids) override;
  void filter(Resource_Manager& rman, Set& into) override;

 private:
  const Changed_Statement& changed_;
};

#endif
