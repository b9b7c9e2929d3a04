#ifndef TESSEL_TESTS_ELEMENTS_RECURSION_TOWN_H
#define TESSEL_TESTS_ELEMENTS_RECURSION_TOWN_H

// A database of a few elements whose memberships show what real extracts
// rarely do: cycles of relations, a relation holding itself, roles, and
// nodes shared by ways at their ends.

#include <fstream>
#include <string>

#include "tests/elements/built_database.h"

// n1..n6 in a row; w10 = n1 n2 n3, w11 = n3 n4; r20 holds n1 (stop), w10
// and r21 (sub); r21 and r22 hold each other; r23 holds itself and w11.
inline const char* const kRecursionTown = R"(<?xml version="1.0" encoding="UTF-8"?>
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

struct Recursion_Town : Built_Database {
  Recursion_Town() {
    const std::string file = dir.file("town.osm");
    std::ofstream(file) << kRecursionTown;
    build_from_file(file);
  }
};

#endif
