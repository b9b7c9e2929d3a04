#ifndef TESSEL_QUERY_EDITS_USER_CONSTRAINT_H
#define TESSEL_QUERY_EDITS_USER_CONSTRAINT_H

// What a user clause gives a query: the index ranges where the users have
// edited, and the final cut to the elements they edited last.

#include <optional>
#include <set>

#include "query/statement.h"

class User_Statement;

// The users and their ranges are looked up once per run of the query, at
// the first call that needs them.
class User_Constraint : public Query_Constraint {
 public:
  explicit User_Constraint(const User_Statement& user) : user_(user) {}

  // A query starts every run here: the users found last time are dropped.
  int delivers_data(Resource_Manager&) override;
  bool get_ranges(Resource_Manager& rman, Ranges31& ranges) override;
  bool get_ranges(Resource_Manager& rman, Ranges32& ranges) override;
  void filter(const Statement& query, Resource_Manager& rman, Set& into) override;

 private:
  struct Users {
    std::set<Uint32_Index> ids;
    Ranges32 node_ranges;
    Ranges31 way_ranges;
  };
  const Users& users(Resource_Manager& rman);

  const User_Statement& user_;
  std::optional<Users> users_;
};

#endif
