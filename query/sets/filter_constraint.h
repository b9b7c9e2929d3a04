#ifndef TESSEL_QUERY_SETS_FILTER_CONSTRAINT_H
#define TESSEL_QUERY_SETS_FILTER_CONSTRAINT_H

// The query clause of a filter statement: it delivers no elements and, in
// the query's last filtering step, keeps the elements for which the
// statement's expression is true. The expression is read from the
// statement and evaluated afresh on every call.

#include "query/statement.h"

class Filter_Statement;

class Filter_Constraint : public Query_Constraint {
 public:
  explicit Filter_Constraint(const Filter_Statement& owner) : owner(owner) {}

  int delivers_data(Resource_Manager&) override { return 0; }
  void filter(const Statement& query, Resource_Manager& rman, Set& into) override;

 private:
  const Filter_Statement& owner;
};

#endif
