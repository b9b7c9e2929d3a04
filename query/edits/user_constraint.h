#ifndef TESSEL_QUERY_EDITS_USER_CONSTRAINT_H
#define TESSEL_QUERY_EDITS_USER_CONSTRAINT_H

// What a user clause gives a query: the index ranges where the users have
// edited, and the final cut to the elements they edited last.

#include "query/statement.h"

class User_Statement;

class User_Constraint : public Query_Constraint {
 public:
  explicit User_Constraint(const User_Statement& user) : user_(user) {}

  int delivers_data(Resource_Manager&) override { return 0; }
  bool get_ranges(Resource_Manager& rman, Ranges31& ranges) override;
  bool get_ranges(Resource_Manager& rman, Ranges32& ranges) override;
  void filter(const Statement& query, Resource_Manager& rman, Set& into) override;

 private:
  const User_Statement& user_;
};

#endif
