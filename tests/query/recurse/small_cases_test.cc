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

// Checks recursion on the hand-built Recursion_Town database against hand-written id sets. The
// first test runs each request and compares the ids left in "_"; its rows cover closures over a
// cycle of relations and a relation holding itself, role and position filters, an unwritten input
// set, and clause forms filtered by type and tags. The second test puts the input into a set "a"
// and a different element into "_", and runs both the compact clause and its XML twin inside
// osm-script, so a clause that ignored its named set would start from the wrong element.
TEST(Small_Town_Recurse, follows_memberships_as_defined) {
  struct Case {
    const char* request;
    Selection expected;
  };
  // Traced: rel[name=r23];<<; gives r23 alone, so an up closure keeps the given relation even with
  // no parent, while rel[name=r21];<; is empty because up does not climb from relations. From n3,
  // way(bn:1) gives w11 and way(bn:-1) gives w10, so n3 is the first node of w11 and the last of
  // w10.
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
  // One town serves every row; each request runs on its transaction.
  Recursion_Town town;
  for (const Case& c : cases)
    EXPECT_EQ(run_request(*town.transaction, c.request), c.expected) << c.request;
}

// A clause that names its input set reads that set, not "_", which holds a
// decoy; each clause gives the same as its XML twin.
TEST(Small_Town_Recurse, clauses_read_the_set_they_name) {
  // Builds an XML query by name tag; an empty into leaves the result in "_". For example
  // named("node", "n3", "a") gives <query type="node" into="a"><has-kv k="name" v="n3"/></query>.
  auto named = [](const std::string& type, const std::string& name, const std::string& into) {
    return "<query type=\"" + type + "\"" + (into.empty() ? "" : " into=\"" + into + "\"") +
           "><has-kv k=\"name\" v=\"" + name + "\"/></query>";
  };
  struct Case {
    std::string compact;
    std::string xml;
    Selection expected;
  };
  // n3 goes into "a" and n1 into "_", so a clause that read "_" would start from n1.
  const std::string n3_as_a = named("node", "n3", "a") + named("node", "n1", "");
  // Likewise r20 is the input and r23 the element in "_".
  const std::string r20_as_a = named("relation", "r20", "a") + named("relation", "r23", "");
  // Forms whose kind yields several types (up, down and their closures) are written as a query of
  // one type holding a recurse; the member and backward forms are bare recurse elements, with
  // role-restricted="yes" beside each role.
  const Case cases[] = {
      {"node[name=n3]->.a;node[name=n1];way(<.a);",
       n3_as_a + "<query type=\"way\"><recurse from=\"a\" type=\"up\"/></query>",
       {"w10", "w11"}},
      {"node[name=n3]->.a;node[name=n1];rel(< .a)[name];",
       n3_as_a + "<query type=\"relation\"><recurse from=\"a\" type=\"up\"/>"
                 "<has-kv k=\"name\"/></query>",
       {"r20", "r23"}},
      {"rel[name=r20]->.a;rel[name=r23];node(>.a);",
       r20_as_a + "<query type=\"node\"><recurse from=\"a\" type=\"down\"/></query>",
       {"n1", "n2", "n3"}},
      {"rel[name=r22]->.a;rel[name=r23];rel(<<.a);",
       named("relation", "r22", "a") + named("relation", "r23", "") +
           "<query type=\"relation\"><recurse from=\"a\" type=\"up-rel\"/></query>",
       {"r20", "r21", "r22"}},
      {"rel[name=r21]->.a;rel[name=r23];rel(>>.a)[name];",
       named("relation", "r21", "a") + named("relation", "r23", "") +
           "<query type=\"relation\"><recurse from=\"a\" type=\"down-rel\"/>"
           "<has-kv k=\"name\"/></query>",
       {"r21", "r22"}},
      {"way[name=w10]->.a;way[name=w11];node(w.a:-1);",
       named("way", "w10", "a") + named("way", "w11", "") +
           "<recurse from=\"a\" type=\"way-node\" pos=\"-1\"/>",
       {"n3"}},
      {"rel[name=r20]->.a;rel[name=r21];node(r.a:\"stop\");",
       r20_as_a + "<recurse from=\"a\" type=\"relation-node\" role=\"stop\" "
                  "role-restricted=\"yes\"/>",
       {"n1"}},
      {"rel[name=r21]->.a;rel[name=r20];rel(br.a:\"sub\");",
       named("relation", "r21", "a") + named("relation", "r20", "") +
           "<recurse from=\"a\" type=\"relation-backwards\" role=\"sub\" "
           "role-restricted=\"yes\"/>",
       {"r20"}},
      {"way[name=w10]->.a;way[name=w11];rel(bw.a);",
       named("way", "w10", "a") + named("way", "w11", "") +
           "<recurse from=\"a\" type=\"way-relation\"/>",
       {"r20"}},
      {"node[name=n5]->.a;node[name=n1];rel(bn.a:\"x\");",
       named("node", "n5", "a") + named("node", "n1", "") +
           "<recurse from=\"a\" type=\"node-relation\" role=\"x\" role-restricted=\"yes\"/>",
       {"r21"}},
      {"node[name=n3]->.a;node[name=n1];way(bn.a:1);",
       n3_as_a + "<recurse from=\"a\" type=\"node-way\" pos=\"1\"/>", {"w11"}},
  };
  Recursion_Town town;
  for (const Case& c : cases) {
    // The compact form and the wrapped XML must each select the expected ids.
    EXPECT_EQ(run_request(*town.transaction, c.compact), c.expected) << c.compact;
    // The twins are sequences of elements, so they are wrapped into one osm-script request.
    EXPECT_EQ(run_request(*town.transaction, "<osm-script>" + c.xml + "</osm-script>"),
              c.expected)
        << c.xml;
  }
}

}  // namespace
