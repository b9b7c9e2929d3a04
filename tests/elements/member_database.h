#ifndef TESSEL_TESTS_ELEMENTS_MEMBER_DATABASE_H
#define TESSEL_TESTS_ELEMENTS_MEMBER_DATABASE_H

// A small history file of relations, ways and nodes for member resolution,
// built into a database, with osmium's answers (referenced objects, state
// at a date) to compare with.
//
// Nodes lie in four tiles: A, B (16 tile rows north of A), C (16 columns
// east of A) and F (64 rows and columns away). Each tile is the first of a
// 16 x 16 block, so a one-tile way's index is its nodes' tile. Ways: w10
// in A (two versions), w11 A-C and w14 B-F at compound indexes with
// stored positions, w12 in C, w13 in A with a missing node, w15 A-B at a
// compound index without positions (a node is missing). Relations: r20
// at a compound index with node and way index lists and dangling members,
// r21 with relation members only (one dangling), r22 in A whose second
// version reaches B through n6, which moved there, r23 in C.

#include <cstdlib>
#include <fstream>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include <sys/wait.h>

#include "elements/collect_items.h"
#include "elements/predicates.h"
#include "storage/timestamp.h"
#include "tests/elements/built_database.h"
#include "tests/query/runtime_fakes.h"

// Indexes read as hexadecimal numbers in failure messages.
inline void PrintTo(const Uint31_Index& index, std::ostream* out) {
  *out << "0x" << std::hex << index.value << std::dec;
}
inline void PrintTo(const Uint32_Index& index, std::ostream* out) {
  *out << "0x" << std::hex << index.value << std::dec;
}

// The elements of `from` whose ids are listed, under their indexes.
template <typename Element>
std::map<Uint31_Index, std::vector<Element>> only(
    const std::map<Uint31_Index, std::vector<Element>>& from, const std::set<uint32_t>& ids) {
  std::map<Uint31_Index, std::vector<Element>> result;
  for (const auto& entry : from)
    for (const Element& element : entry.second)
      if (ids.count(element.id.value)) result[entry.first].push_back(element);
  return result;
}

inline const char* member_history_xml() {
  return R"(<?xml version="1.0" encoding="UTF-8"?>
<osm version="0.6" generator="hand">
 <node id="1" version="1" timestamp="2020-01-01T00:00:00Z" lat="49.9287144" lon="6.9207016"/>
 <node id="1" version="2" timestamp="2021-01-01T00:00:00Z" lat="49.9288144" lon="6.9208016"/>
 <node id="2" version="1" timestamp="2020-01-01T00:00:00Z" lat="49.9290000" lon="6.9210000"/>
 <node id="3" version="1" timestamp="2020-01-01T00:00:00Z" lat="49.9290000" lon="7.0258000"/>
 <node id="4" version="1" timestamp="2020-01-01T00:00:00Z" lat="50.0338000" lon="6.9210000"/>
 <node id="5" version="1" timestamp="2020-01-01T00:00:00Z" lat="50.3483000" lon="7.3403000"/>
 <node id="6" version="1" timestamp="2020-01-01T00:00:00Z" lat="49.9291000" lon="6.9211000"/>
 <node id="6" version="2" timestamp="2021-01-01T00:00:00Z" lat="50.0339000" lon="6.9211000"/>
 <node id="7" version="1" timestamp="2020-01-01T00:00:00Z" lat="49.9292000" lon="6.9212000"/>
 <node id="8" version="1" timestamp="2020-01-01T00:00:00Z" lat="49.9293000" lon="7.0259000"/>
 <way id="10" version="1" timestamp="2020-01-01T00:00:00Z"><nd ref="1"/><nd ref="2"/></way>
 <way id="10" version="2" timestamp="2021-01-01T00:00:00Z"><nd ref="1"/><nd ref="2"/><nd ref="7"/></way>
 <way id="11" version="1" timestamp="2020-01-01T00:00:00Z"><nd ref="2"/><nd ref="3"/></way>
 <way id="12" version="1" timestamp="2020-01-01T00:00:00Z"><nd ref="3"/><nd ref="8"/></way>
 <way id="13" version="1" timestamp="2020-01-01T00:00:00Z"><nd ref="7"/><nd ref="999"/></way>
 <way id="14" version="1" timestamp="2020-01-01T00:00:00Z"><nd ref="4"/><nd ref="5"/></way>
 <way id="15" version="1" timestamp="2020-01-01T00:00:00Z"><nd ref="2"/><nd ref="998"/><nd ref="4"/></way>
 <relation id="20" version="1" timestamp="2020-01-01T00:00:00Z">
  <member type="node" ref="5" role="stop"/>
  <member type="way" ref="11" role=""/>
  <member type="way" ref="10" role="platform"/>
  <member type="node" ref="1" role="stop"/>
  <member type="way" ref="13" role=""/>
  <member type="node" ref="996" role=""/>
  <member type="way" ref="997" role=""/>
 </relation>
 <relation id="21" version="1" timestamp="2020-01-01T00:00:00Z">
  <member type="relation" ref="20" role=""/>
  <member type="relation" ref="999" role=""/>
  <member type="relation" ref="22" role="sub"/>
 </relation>
 <relation id="22" version="1" timestamp="2020-01-01T00:00:00Z">
  <member type="node" ref="2" role="stop"/>
  <member type="way" ref="10" role=""/>
  <member type="node" ref="6" role=""/>
 </relation>
 <relation id="22" version="2" timestamp="2021-01-01T00:00:00Z">
  <member type="node" ref="2" role="stop"/>
  <member type="way" ref="10" role=""/>
  <member type="node" ref="6" role="stop"/>
 </relation>
 <relation id="23" version="1" timestamp="2020-01-01T00:00:00Z">
  <member type="node" ref="8" role="stop"/>
  <member type="way" ref="12" role=""/>
 </relation>
</osm>
)";
}

struct Member_Database : Built_Database {
  // Between the two versions of n1, n6, w10 and r22.
  static uint64_t between() { return Timestamp::pack(2020, 6, 1, 0, 0, 0); }

  Member_Database() {
    const std::string file = dir.file("members.osh");
    std::ofstream(file) << member_history_xml();
    build_from_file(file);
  }

  // Every current element.
  Set current() {
    Named_Statement stmt("members", 1);
    Set set;
    const auto& base = osm_base_settings();
    collect_items_flat(stmt, *rman, base.NODES, Trivial_Predicate<Node_Skeleton>(), set.nodes);
    collect_items_flat(stmt, *rman, base.WAYS, Trivial_Predicate<Way_Skeleton>(), set.ways);
    collect_items_flat(stmt, *rman, base.RELATIONS, Trivial_Predicate<Relation_Skeleton>(),
                       set.relations);
    return set;
  }

  // The tile index of the current version of node `id`.
  uint32_t tile_of_node(uint64_t id) {
    for (const auto& entry : current().nodes)
      for (const Node_Skeleton& node : entry.second)
        if (node.id.value == id) return entry.first.value;
    return 0;
  }

  // The objects `ids` (osmium notation, such as "r20") of `file` with all
  // they reference, recursively. Missing references make osmium's exit
  // status 1, which is not a failure here.
  bool osmium_referenced(const std::string& file, const std::vector<std::string>& ids,
                         tessel::db_builder::Osm_Data& out) const {
    const std::string result = dir.file("referenced.osm");
    std::string command = "osmium getid -r --overwrite -f osm -o '" + result + "' '" + file + "'";
    for (const std::string& id : ids) command += " " + id;
    command += " >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) > 1) return false;
    out = tessel::db_builder::read_osm_file(result);
    return true;
  }
};

#endif
