// What the changed, newer and user clauses leave of a query's set beyond
// the elements the history selects: areas never stay, derived elements
// always do, an element without metadata or change-log entry goes, and a
// changed clause since "init" keeps every node, way and relation.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "elements/set.h"
#include "query/edits/changed_statement.h"
#include "query/edits/newer_statement.h"
#include "query/edits/user_statement.h"
#include "query/parsed_query.h"
#include "query/request_state.h"
#include "tests/elements/history_database.h"

namespace {

// An element of each kind that the database never heard of, an area and a
// derived element.
Set unknown_elements() {
  Set set;
  set.nodes[Uint32_Index(1u)].emplace_back(Uint64(999999u), 0u);
  set.ways[Uint31_Index(1u)].emplace_back(Uint32_Index(999999u));
  set.relations[Uint31_Index(1u)].emplace_back(Uint32_Index(999999u));
  set.areas[Uint31_Index(1u)].emplace_back(2400000001u, std::vector<Uint31_Index>{});
  set.deriveds[Uint31_Index(0u)].emplace_back("d", Uint64(1u),
                                               std::vector<std::pair<std::string, std::string>>{},
                                               nullptr);
  return set;
}

size_t count(const Set& set) {
  size_t total = 0;
  for (const auto& entry : set.nodes) total += entry.second.size();
  for (const auto& entry : set.ways) total += entry.second.size();
  for (const auto& entry : set.relations) total += entry.second.size();
  return total;
}

TEST(Edit_Constraints, drop_areas_keep_derived_elements_and_judge_the_rest) {
  const History_Database db;
  Recording_Error_Output errors;
  Request_Scope scope(&errors);
  Parsed_Query settings;
  struct Case {
    const char* what;
    std::unique_ptr<Statement> clause;
    size_t kept;  // of the three unknown elements
  };
  Case cases[] = {
      {"changed in a window",
       std::make_unique<Changed_Statement>(
           1, Statement::Attributes{{"since", "2000-01-01T00:00:00Z"}, {"until", "2030-01-01T00:00:00Z"}},
           settings),
       0},
      {"changed since init",
       std::make_unique<Changed_Statement>(
           1, Statement::Attributes{{"since", "init"}, {"until", "2030-01-01T00:00:00Z"}}, settings),
       3},
      {"newer", std::make_unique<Newer_Statement>(
                    1, Statement::Attributes{{"than", "2000-01-01T00:00:00Z"}}, settings),
       0},
      {"user by id", std::make_unique<User_Statement>(1, Statement::Attributes{{"uid", "3"}}, settings),
       0},
      {"user by name",
       std::make_unique<User_Statement>(1, Statement::Attributes{{"name", "mapper_3"}}, settings), 0},
  };
  ASSERT_EQ(errors.static_errors, std::vector<std::string>{});
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    Query_Constraint* constraint = c.clause->get_query_constraint();
    Set set = unknown_elements();
    // The query runs both filters: the changed clause acts in the first,
    // newer and user in the last.
    constraint->filter(*db.rman, set);
    constraint->filter(*c.clause, *db.rman, set);
    EXPECT_EQ(count(set), c.kept);
    EXPECT_TRUE(set.areas.empty());
    ASSERT_EQ(set.deriveds.size(), 1u);
    EXPECT_EQ(set.deriveds.begin()->second.size(), 1u);
  }
}

}  // namespace
