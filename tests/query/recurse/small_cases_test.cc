// Recursion over a handful of elements made for the cases a real extract
// rarely shows: cycles of relations, a relation holding itself, roles,
// way-node positions, missing sets, and the clauses whose answers differ
// from the statement's.

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/elements/built_database.h"
#include "tests/query/recurse/recurse_case_runner.h"

namespace {

using namespace recurse_test;

// n1..n6 in a row; w10 = n1 n2 n3, w11 = n3 n4; r20 holds n1 (stop), w10
// and r21 (sub); r21 and r22 hold each other; r23 holds itself and w11.
const char* const kTown = R"(<?xml version="1.0" encoding="UTF-8"?>
<osm version="0.6">
 <node id="1" version="1" timestamp="2020-01-01T00:00:00Z" lat="43.70" lon="7.40"><tag k="name" v="n1"/></node>
 <node id="2" version="1" timestamp="2020-01-01T00:00:00Z" lat="43.71" lon="7.41"><tag k="name" v="n2"/></node>
 <node id="3" version="1" timestamp="2020-01-01T00:00:00Z" lat="43.72" lon="7.42"><tag k="name" v="n3"/></node>
 <node id="4" version="1" timestamp="2020-01-01T00:00:00Z" lat="43.73" lon="7.43"><tag k="name" v="n4"/></node>
 <node id="5" version="1" timestamp="2020-01-01T00:00:00Z" lat="43.74" lon="7.44"><tag k="name" v="n5"/></node>
 <node id="6" version="1" timestamp="2020-01-01T00:00:00Z" lat="43.75" lon="7.45"><tag k="name" v="n6"/></node>
 <way id="10" version="1" timestamp="2020-01-01T00:00:00Z"><nd ref="1"/><nd ref="2"/><nd ref="3"/><tag k="name" v="w10"/></way>
 <way id="11" version="1" timestamp="2020-01-01T00:00:00Z"><nd ref="3"/><nd ref="4"/><tag k="name" v="w11"/></way>
 <relation id="20" version="1" timestamp="2020-01-01T00:00:00Z">
  <member type="node" ref="1" role="stop"/><member type="way" ref="10" role=""/>
  <member type="relation" ref="21" role="sub"/><tag k="name" v="r20"/></relation>
 <relation id="21" version="1" timestamp="2020-01-01T00:00:00Z">
  <member type="relation" ref="22" role=""/><member type="node" ref="5" role="x"/><tag k="name" v="r21"/></relation>
 <relation id="22" version="1" timestamp="2020-01-01T00:00:00Z">
  <member type="relation" ref="21" role=""/><member type="node" ref="6" role=""/><tag k="name" v="r22"/></relation>
 <relation id="23" version="1" timestamp="2020-01-01T00:00:00Z">
  <member type="relation" ref="23" role=""/><member type="way" ref="11" role="outer"/><tag k="name" v="r23"/></relation>
</osm>
)";

struct Small_Town : Built_Database {
  Small_Town() {
    const std::string file = dir.file("town.osm");
    std::ofstream(file) << kTown;
    build_from_file(file);
  }
};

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
  Small_Town town;
  for (const Case& c : cases)
    EXPECT_EQ(run_request(*town.transaction, c.request), c.expected) << c.request;
}

}  // namespace
