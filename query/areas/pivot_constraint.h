#ifndef TESSEL_QUERY_AREAS_PIVOT_CONSTRAINT_H
#define TESSEL_QUERY_AREAS_PIVOT_CONSTRAINT_H

// The pivots of a set's areas as a clause of a query: they are the
// candidates, and nothing else stays.

#include "query/statement.h"

class Pivot_Statement;

class Pivot_Constraint : public Query_Constraint {
 public:
  explicit Pivot_Constraint(const Pivot_Statement& pivot) : pivot_(pivot) {}

  int delivers_data(Resource_Manager&) override { return 2; }
  bool get_data(const Statement& query, Resource_Manager& rman, Set& into, const Ranges32& ranges,
                const std::vector<Uint64>& ids, bool invert_ids) override;
  bool get_data(const Statement& query, Resource_Manager& rman, Set& into, const Ranges31& ranges,
                int type, const std::vector<Uint32_Index>& ids, bool invert_ids) override;
  void filter(Resource_Manager& rman, Set& into) override;

 private:
  const Pivot_Statement& pivot_;
};

#endif
