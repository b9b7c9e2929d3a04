#ifndef TESSEL_QUERY_EDITS_NEWER_CONSTRAINT_H
#define TESSEL_QUERY_EDITS_NEWER_CONSTRAINT_H

// What a newer clause gives a query: no start, only the final cut to the
// elements whose version was made at or after its date.

#include "query/statement.h"

class Newer_Constraint : public Query_Constraint {
 public:
  explicit Newer_Constraint(uint64_t than) : than_(than) {}

  int delivers_data(Resource_Manager&) override { return 0; }
  void filter(const Statement& query, Resource_Manager& rman, Set& into) override;

 private:
  uint64_t than_;
};

#endif
