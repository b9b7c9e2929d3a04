#ifndef TESSEL_TESTS_ELEMENTS_GEOMETRY_STORE_FIXTURE_H
#define TESSEL_TESTS_ELEMENTS_GEOMETRY_STORE_FIXTURE_H

// Small OSM files for the geometry stores, built into databases: ways at
// plain and compound indexes, a way with an unknown node, a way crossing a
// box without a node inside, an antimeridian way, relations with node, way,
// relation and dangling members, positions at longitudes -90, 0, 90 and
// 180; and a short history of one way.

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "elements/collect_items.h"
#include "elements/collect_items_by_timestamp.h"
#include "elements/element_kinds.h"
#include "elements/keep_matching_skeletons.h"
#include "elements/predicates.h"
#include "storage/element_records.h"
#include "tests/elements/built_database.h"
#include "tests/query/runtime_fakes.h"

namespace geometry_fixture {

// Box used for cropping: the way 10 runs through it diagonally, the way 30
// crosses it without a node inside, the way 50 lies inside.
constexpr double kSouth = 10, kNorth = 20, kWest = 10, kEast = 20;

// Nodes of ways and relations at plain indexes sit in the first node tile
// of their 16 x 16 tile block, where the tile and the block index agree.

inline const char* current_file() {
  return R"(<?xml version='1.0' encoding='UTF-8'?>
<osm version="0.6">
<node id="1" version="1" timestamp="2020-01-01T00:00:00Z" lat="5" lon="5"/>
<node id="2" version="1" timestamp="2020-01-01T00:00:00Z" lat="14.9064" lon="14.9949"/>
<node id="3" version="1" timestamp="2020-01-01T00:00:00Z" lat="25" lon="25"/>
<node id="4" version="1" timestamp="2020-01-01T00:00:00Z" lat="30" lon="30"/>
<node id="5" version="1" timestamp="2020-01-01T00:00:00Z" lat="34.934" lon="34.9176"/>
<node id="11" version="1" timestamp="2020-01-01T00:00:00Z" lat="49.9287" lon="6.9207"/>
<node id="12" version="1" timestamp="2020-01-01T00:00:00Z" lat="49.9288" lon="6.9208"/>
<node id="13" version="1" timestamp="2020-01-01T00:00:00Z" lat="49.9289" lon="6.9209"/>
<node id="21" version="1" timestamp="2020-01-01T00:00:00Z" lat="15" lon="5"/>
<node id="22" version="1" timestamp="2020-01-01T00:00:00Z" lat="15" lon="25"/>
<node id="31" version="1" timestamp="2020-01-01T00:00:00Z" lat="10" lon="170"/>
<node id="32" version="1" timestamp="2020-01-01T00:00:00Z" lat="20" lon="-170"/>
<node id="41" version="1" timestamp="2020-01-01T00:00:00Z" lat="14.9062" lon="14.9947"/>
<node id="42" version="1" timestamp="2020-01-01T00:00:00Z" lat="14.9063" lon="14.9948"/>
<node id="51" version="1" timestamp="2020-01-01T00:00:00Z" lat="0" lon="-90"/>
<node id="52" version="1" timestamp="2020-01-01T00:00:00Z" lat="0" lon="90"/>
<node id="53" version="1" timestamp="2020-01-01T00:00:00Z" lat="0" lon="0"/>
<node id="54" version="1" timestamp="2020-01-01T00:00:00Z" lat="0" lon="180"/>
<way id="10" version="1" timestamp="2020-01-01T00:00:00Z"><nd ref="1"/><nd ref="2"/><nd ref="3"/><nd ref="4"/><nd ref="5"/></way>
<way id="20" version="1" timestamp="2020-01-01T00:00:00Z"><nd ref="11"/><nd ref="12"/><nd ref="13"/></way>
<way id="21" version="1" timestamp="2020-01-01T00:00:00Z"><nd ref="11"/><nd ref="999"/><nd ref="13"/></way>
<way id="30" version="1" timestamp="2020-01-01T00:00:00Z"><nd ref="21"/><nd ref="22"/></way>
<way id="40" version="1" timestamp="2020-01-01T00:00:00Z"><nd ref="31"/><nd ref="32"/></way>
<way id="50" version="1" timestamp="2020-01-01T00:00:00Z"><nd ref="41"/><nd ref="42"/></way>
<way id="60" version="1" timestamp="2020-01-01T00:00:00Z"><nd ref="53"/><nd ref="54"/></way>
<way id="70" version="1" timestamp="2020-01-01T00:00:00Z"><nd ref="51"/><nd ref="52"/></way>
<relation id="100" version="1" timestamp="2020-01-01T00:00:00Z">
 <member type="node" ref="2" role="a"/><member type="node" ref="5" role="b"/>
 <member type="way" ref="50" role=""/><member type="way" ref="30" role=""/>
 <member type="relation" ref="101" role=""/><member type="node" ref="998" role=""/>
 <member type="way" ref="997" role=""/><member type="way" ref="20" role=""/>
</relation>
<relation id="101" version="1" timestamp="2020-01-01T00:00:00Z"><member type="node" ref="11" role=""/></relation>
<relation id="102" version="1" timestamp="2020-01-01T00:00:00Z"><member type="way" ref="40" role=""/></relation>
<relation id="103" version="1" timestamp="2020-01-01T00:00:00Z"><member type="way" ref="70" role=""/></relation>
<relation id="104" version="1" timestamp="2020-01-01T00:00:00Z"><member type="way" ref="60" role=""/></relation>
<relation id="105" version="1" timestamp="2020-01-01T00:00:00Z"><member type="node" ref="998" role=""/><member type="relation" ref="101" role=""/></relation>
</osm>
)";
}

// Node 1 moves and the way and the relation gain node 3 on 2021-01-01.
inline const char* history_file() {
  return R"(<?xml version='1.0' encoding='UTF-8'?>
<osm version="0.6">
<node id="1" version="1" timestamp="2020-01-01T00:00:00Z" lat="49.9287" lon="6.9207"/>
<node id="1" version="2" timestamp="2021-01-01T00:00:00Z" lat="49.929" lon="6.921"/>
<node id="2" version="1" timestamp="2020-01-01T00:00:00Z" lat="49.9288" lon="6.9208"/>
<node id="3" version="1" timestamp="2021-01-01T00:00:00Z" lat="49.9289" lon="6.9209"/>
<way id="10" version="1" timestamp="2020-01-01T00:00:00Z"><nd ref="1"/><nd ref="2"/></way>
<way id="10" version="2" timestamp="2021-01-01T00:00:00Z"><nd ref="1"/><nd ref="2"/><nd ref="3"/></way>
<relation id="100" version="1" timestamp="2020-01-01T00:00:00Z"><member type="node" ref="1" role=""/><member type="way" ref="10" role=""/></relation>
<relation id="100" version="2" timestamp="2021-01-01T00:00:00Z"><member type="node" ref="1" role=""/><member type="node" ref="3" role=""/><member type="way" ref="10" role=""/></relation>
</osm>
)";
}

using Way_Map = std::map<Uint31_Index, std::vector<Way_Skeleton>>;
using Attic_Way_Map = std::map<Uint31_Index, std::vector<Attic<Way_Skeleton>>>;
using Relation_Map = std::map<Uint31_Index, std::vector<Relation_Skeleton>>;
using Attic_Relation_Map = std::map<Uint31_Index, std::vector<Attic<Relation_Skeleton>>>;

// The file written into a temporary directory and built into a database.
struct Database : Built_Database {
  Database(const char* text, const std::string& file_name) {
    const std::string file = dir.file(file_name);
    std::ofstream(file) << text;
    build_from_file(file);
  }

  template <typename Skeleton>
  std::map<Uint31_Index, std::vector<Skeleton>> current() {
    std::map<Uint31_Index, std::vector<Skeleton>> result;
    collect_items_flat(stmt, *rman, Element_Kind<Skeleton>::current(),
                       Trivial_Predicate<Skeleton>(), result);
    return result;
  }

  // The versions valid at the manager's desired timestamp, as historic form.
  template <typename Skeleton>
  std::map<Uint31_Index, std::vector<Attic<Skeleton>>> at_date() {
    std::map<Uint31_Index, std::vector<Skeleton>> current_versions;
    std::map<Uint31_Index, std::vector<Attic<Skeleton>>> attic_versions;
    collect_items_flat_by_timestamp(stmt, *rman, Trivial_Predicate<Skeleton>(), current_versions,
                                    attic_versions);
    std::map<Uint31_Index, std::vector<Attic<Skeleton>>> result;
    keep_matching_skeletons(result, current_versions, attic_versions,
                            rman->get_desired_timestamp());
    return result;
  }

  Named_Statement stmt{"print", 1};
};

// The element with this id, wherever it is filed.
template <typename Skeleton>
const Skeleton& find(const std::map<Uint31_Index, std::vector<Skeleton>>& map, uint32_t id) {
  for (const auto& entry : map)
    for (const Skeleton& element : entry.second)
      if (element.id.value == id) return element;
  throw std::runtime_error("no element " + std::to_string(id));
}

}  // namespace geometry_fixture

#endif
