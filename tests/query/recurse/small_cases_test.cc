// Recursion over a handful of elements made for the cases a real extract
// rarely shows: cycles of relations, a relation holding itself, roles,
// way-node positions, missing sets, and the clauses whose answers differ
// from the statement's.

#include <gtest/gtest.h>

#include <string>

#include "tests/elements/recursion_town.h"
#include "tests/query/recurse/recurse_case_runner.h"

namespace {

using namespace recurse_test;

TEST(Small_Town_Recurse, follows_memberships_as_defined) {
  struct Case {
    const char* request;
    Selection expected;
  };
  const Case cases[] = {
      // Closures end on cycles and on a relation holding itself.
      {"rel[name=r20];>>;", {"r20", "r21", "r22", "w10", "n1", "n2", "n3", "n5", "n6"}},
      {"rel[name=r22];<<;", {"r20", "r21", "r22"}},
      {"rel[name=r23];<<;", {"r23"}},
      {"rel[name=r23];>>;", {"r23", "w11", "n3", "n4"}},
      {"way[name=w10];>>;", {"n1", "n2", "n3"}},
      {"node[name=n1];>;", {}},
      {"node[name=n3];<;", {"w10", "w11", "r20", "r23"}},
      {"node[name=n3];<<;", {"w10", "w11", "r20", "r23"}},
      {"rel[name=r21];<;", {}},
      // A set no statement wrote gives an empty result.
      {"node[name=n1];.nothing <;", {}},
      {"rel[name=r20];node(r:\"stop\");", {"n1"}},
      {"rel[name=r20];node(r:\"no such role\");", {}},
      {"rel[name=r21];rel(br:\"sub\");", {"r20"}},
      {"rel[name=r21];rel(br:\"\");", {"r22"}},
      {"node[name=n5];rel(bn:\"x\");", {"r21"}},
      {"node[name=n5];rel(bn:\"stop\");", {}},
      {"way[name=w10];node(w:-1);", {"n3"}},
      {"way[name=w10];node(w:1);", {"n1"}},
      {"way[name=w11];node(w:-3);", {}},
      {"node[name=n3];way(bn:1);", {"w11"}},
      {"node[name=n3];way(bn:-1);", {"w10"}},
      {"node[name=n3];wr(bn);", {"w10", "w11"}},
      // As clauses of a query.
      {"rel[name=r20];node(r)[name=n1];", {"n1"}},
      {"rel[name=r20];node[name](r.nothing);", {}},
      {"rel[name=r20];rel(>);", {}},
      {"rel[name=r20];node(>);", {"n1", "n2", "n3"}},
      {"rel[name=r21];rel(>>)[name];", {"r21", "r22"}},
      {"rel[name=r22];rel(<<)[name];", {"r20", "r21", "r22"}},
      {"node[name=n3];rel(<)[name];", {"r20", "r23"}},
      {"node[name=n3];way(<)[name];", {"w10", "w11"}},
      {"node[name=n3];way(bn:1)[name];", {"w11"}},
      {"way[name=w10];node(w:-1)[name];", {"n3"}},
      {"rel[name=r21];rel(br:\"sub\")[name];", {"r20"}},
      {"rel[name=r20];nwr(r:\"no such role\")[name];", {}},
      // Ways and relations of nodes are no clause of one type.
      {"node[name=n3];wr(bn)[name=w10];", {}},
  };
  Recursion_Town town;
  for (const Case& c : cases)
    EXPECT_EQ(run_request(*town.transaction, c.request), c.expected) << c.request;
}

}  // namespace
