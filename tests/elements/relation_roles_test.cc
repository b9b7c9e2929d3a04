// The roles table is filled once per process: an empty roles file is read
// again at every call, a filled one never again. One test, since the
// table outlives every database of the process.

#include <gtest/gtest.h>

#include <string>

#include "elements/relation_member_roles.h"
#include "tests/elements/small_database.h"

namespace {

using tessel::db_builder::Database_Content;

TEST(Relation_Roles, FilledOnceFromTheFirstNonEmptyFile) {
  Database_Content no_roles;
  Small_Database empty(no_roles);
  EXPECT_TRUE(relation_member_roles(*empty.transaction).empty());
  EXPECT_EQ(determine_role_id(*empty.transaction, ""), UNKNOWN_ROLE_ID);
  EXPECT_EQ(determine_role_id(*empty.transaction, "stop"), UNKNOWN_ROLE_ID);

  Database_Content roles;
  roles.relation_roles[Uint32_Index(5u)].insert(String_Object(std::string("stop")));
  roles.relation_roles[Uint32_Index(1u)].insert(String_Object(std::string("stop")));
  // Two names under one id: the one stored later wins.
  roles.relation_roles[Uint32_Index(3u)].insert(String_Object(std::string("inner")));
  roles.relation_roles[Uint32_Index(3u)].insert(String_Object(std::string("outer")));
  Small_Database filled(roles);
  const auto& table = relation_member_roles(*filled.transaction);
  ASSERT_EQ(table.size(), 3u);
  EXPECT_EQ(table.at(3), "outer");
  EXPECT_EQ(determine_role_id(*filled.transaction, "stop"), 1u) << "the smaller id";
  EXPECT_EQ(determine_role_id(*filled.transaction, "outer"), 3u);
  EXPECT_EQ(determine_role_id(*filled.transaction, "inner"), UNKNOWN_ROLE_ID);
  EXPECT_EQ(determine_role_id(*filled.transaction, "Stop"), UNKNOWN_ROLE_ID);
  EXPECT_EQ(determine_role_id(*filled.transaction, "sto"), UNKNOWN_ROLE_ID);

  Database_Content other;
  other.relation_roles[Uint32_Index(0u)].insert(String_Object(std::string("via")));
  Small_Database later(other);
  EXPECT_EQ(determine_role_id(*later.transaction, "via"), UNKNOWN_ROLE_ID)
      << "a filled table is not read again";
  EXPECT_EQ(determine_role_id(*later.transaction, "stop"), 1u);
}

}  // namespace
