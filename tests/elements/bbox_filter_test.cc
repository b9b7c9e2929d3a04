/*
 * Tests the bounding-box filter in two stages. The cheap stage works on in-memory Set maps with no
 * database, and the exact stage reads positions from a fixture database through db.stmt and
 * db.rman. Helpers build nodes from degrees, fill a Set with elements of several kinds, and gather
 * ids in sorted order so that results compare regardless of map layout. The tests check that
 * emptied index entries stay in their maps, that invalid boxes leave data untouched, and that the
 * box's index ranges are built once and shared. Historic elements are judged at a set timestamp,
 * and node results are compared with an osmium box extract when that tool is installed.
 */
#include "elements/bbox_filter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "elements/bbox_ranges.h"
#include "elements/id_sorted_lists.h"
#include "elements/index_arith.h"
#include "elements/simple_geometries.h"
#include "elements/set.h"
#include "storage/timestamp.h"
#include "testing/db_builder/osm_file_reader.h"
#include "testing/db_builder/osm_file_writer.h"
#include "testing/db_builder/synthetic_data.h"
#include "tests/elements/geometry_store_fixture.h"
#include "tests/storage/temp_dir.h"

namespace {

using geometry_fixture::Database;

// south, west, north, east
const Bbox_Double kBox{10, 10, 20, 20};
// kAcross has its west border at 170 and its east border at -170, so it spans the antimeridian.
// Nodes at 175, -175 and 180 fall inside it, and a node at 0 falls outside.
const Bbox_Double kAcross{-10, 170, 10, -170};

// The encoded upper word becomes the index, returned through the index parameter, while the node
// keeps only the lower word. Both are needed to recover the position.
Node_Skeleton node_at(uint64_t id, double lat, double lon, Uint32_Index& index) {
  const Quad_Coord position = encode_coord(lat, lon);
  index = Uint32_Index(position.upper_word);
  return Node_Skeleton(Uint64(id), position.lower_word);
}

void add_node(Set& set, uint64_t id, double lat, double lon) {
  Uint32_Index index;
  const Node_Skeleton node = node_at(id, lat, lon, index);
  set.nodes[index].push_back(node);
}

std::vector<uint64_t> node_ids(const Set& set) {
  std::vector<uint64_t> ids;
  for (const auto& entry : set.nodes)
    for (const Node_Skeleton& node : entry.second) ids.push_back(node.id.value);
  std::sort(ids.begin(), ids.end());
  return ids;
}

template <typename Map>
std::vector<uint32_t> ids_of(const Map& map) {
  std::vector<uint32_t> ids;
  for (const auto& entry : map)
    for (const auto& element : entry.second) ids.push_back(element.id.value);
  std::sort(ids.begin(), ids.end());
  return ids;
}

// One element of each kind, inside and outside kBox.
Set mixed_set() {
  Set set;
  add_node(set, 1, 15, 15);
  add_node(set, 2, 40, 40);
  Uint32_Index index;
  set.attic_nodes[Uint32_Index(0u)];  // an empty entry stays empty
  const Node_Skeleton old_node = node_at(3, 12, 12, index);
  set.attic_nodes[index].push_back(Attic<Node_Skeleton>(old_node, 100));
  set.ways[Uint31_Index(tile_index(15, 15))].push_back(Way_Skeleton(Uint32_Index(10u)));
  set.ways[Uint31_Index(tile_index(40, 40))].push_back(Way_Skeleton(Uint32_Index(11u)));
  set.relations[Uint31_Index(tile_index(15, 15))].push_back(Relation_Skeleton(Uint32_Index(20u)));
  set.relations[Uint31_Index(tile_index(40, 40))].push_back(Relation_Skeleton(Uint32_Index(21u)));
  set.attic_relations[Uint31_Index(tile_index(40, 40))].push_back(
      Attic<Relation_Skeleton>(Relation_Skeleton(Uint32_Index(22u)), 100));
  // Area 30 lies at (40, 40), outside kBox, yet the cheap test expects it kept, so areas pass this
  // stage unchanged.
  set.areas[Uint31_Index(tile_index(40, 40))].push_back(Area_Skeleton(30, {}));
  set.deriveds[Uint31_Index(0u)].emplace_back("d", Uint64(40u),
                                              std::vector<std::pair<std::string, std::string>>{},
                                              std::make_unique<Point_Geometry>(15, 15));
  set.deriveds[Uint31_Index(0u)].emplace_back("d", Uint64(41u),
                                              std::vector<std::pair<std::string, std::string>>{},
                                              std::make_unique<Point_Geometry>(40, 40));
  // Derived 42 has no geometry at all. The cheap test expects it dropped, along with 41, which
  // lies outside the box.
  set.deriveds[Uint31_Index(0u)].emplace_back("d", Uint64(42u),
                                              std::vector<std::pair<std::string, std::string>>{},
                                              nullptr);
  return set;
}

// Entry counts are taken before filtering and compared afterwards. Elements outside the box are
// removed but their index entries stay, so the node entry at tile (40, 40) remains as an empty
// vector and attic_nodes keeps both its entries.
TEST(Bbox_Filter_Cheap, KeepsWhatTouchesTheBoxAndLeavesEmptiedEntries) {
  Set set = mixed_set();
  const size_t node_entries = set.nodes.size();
  const size_t way_entries = set.ways.size();
  const size_t relation_entries = set.relations.size();
  Bbox_Filter(kBox).filter(set);

  EXPECT_THAT(node_ids(set), ::testing::ElementsAre(1u));
  EXPECT_EQ(set.nodes.size(), node_entries);
  EXPECT_TRUE(set.nodes[Uint32_Index(tile_index(40, 40))].empty());
  EXPECT_EQ(set.attic_nodes.size(), 2u);
  EXPECT_EQ(ids_of(set.attic_nodes), std::vector<uint32_t>{3});
  EXPECT_EQ(ids_of(set.ways), std::vector<uint32_t>{10});
  EXPECT_EQ(set.ways.size(), way_entries);
  EXPECT_EQ(ids_of(set.relations), std::vector<uint32_t>{20});
  EXPECT_EQ(set.relations.size(), relation_entries);
  EXPECT_TRUE(ids_of(set.attic_relations).empty());
  // Attic relation 22 lies at (40, 40) and is dropped, while its single entry stays.
  EXPECT_EQ(set.attic_relations.size(), 1u);
  // Only the derived element with a geometry in the box stays.
  EXPECT_EQ(ids_of(set.deriveds), std::vector<uint32_t>{40});
  ASSERT_EQ(set.areas.size(), 1u);
  ASSERT_EQ(set.areas.begin()->second.size(), 1u);
  EXPECT_EQ(set.areas.begin()->second[0].id, 30u);
}

// Each box is invalid in a different way: south above north, a latitude or longitude out of range,
// or a NaN border. Filtering must then leave every element in place, and the filter reports no
// 32-bit ranges and exactly one 31-bit range.
TEST(Bbox_Filter_Cheap, InvalidBoxChangesNothing) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Bbox_Double invalid[] = {{20, 10, 10, 20}, {-91, 10, 20, 20}, {10, -181, 20, 20},
                                 {10, 10, 20, 181}, {nan, 10, 20, 20}, {10, 10, 20, nan}};
  for (const Bbox_Double& box : invalid) {
    Set set = mixed_set();
    const Bbox_Filter filter(box);
    filter.filter(set);
    EXPECT_THAT(node_ids(set), ::testing::ElementsAre(1u, 2u));
    EXPECT_EQ(ids_of(set.attic_nodes), std::vector<uint32_t>{3});
    EXPECT_EQ(ids_of(set.ways), (std::vector<uint32_t>{10, 11}));
    EXPECT_EQ(ids_of(set.relations), (std::vector<uint32_t>{20, 21}));
    EXPECT_EQ(ids_of(set.attic_relations), std::vector<uint32_t>{22});
    EXPECT_EQ(ids_of(set.deriveds), (std::vector<uint32_t>{40, 41, 42}));
    EXPECT_TRUE(filter.get_ranges_32().empty());
    EXPECT_EQ(filter.get_ranges_31().size(), 1u);
  }
}

struct Node_Case {
  const char* name;
  Bbox_Double box;
  double lat, lon;
  bool kept;
};

class Node_Test : public ::testing::TestWithParam<Node_Case> {};

// Each case holds one node and shows that borders count as inside while 10^-7 degree beyond a
// border counts as outside. The lone index entry must survive even when it is emptied. For the
// inverted box, filter_by_bbox drops the node, whereas Bbox_Filter leaves a Set unchanged for that
// same box.
TEST_P(Node_Test, KeepsNodesInsideBordersIncluded) {
  const Node_Case& c = GetParam();
  Set set;
  add_node(set, 1, c.lat, c.lon);
  filter_by_bbox(c.box, set.nodes);
  EXPECT_EQ(node_ids(set).size(), c.kept ? 1u : 0u);
  ASSERT_EQ(set.nodes.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Borders, Node_Test,
    ::testing::Values(Node_Case{"South", kBox, 10, 15, true}, Node_Case{"North", kBox, 20, 15, true},
                      Node_Case{"West", kBox, 15, 10, true}, Node_Case{"East", kBox, 15, 20, true},
                      Node_Case{"BelowSouth", kBox, 9.9999999, 15, false},
                      Node_Case{"AboveNorth", kBox, 20.0000001, 15, false},
                      Node_Case{"WestOfWest", kBox, 15, 9.9999999, false},
                      Node_Case{"EastOfEast", kBox, 15, 20.0000001, false},
                      Node_Case{"AcrossEastSide", kAcross, 0, 175, true},
                      Node_Case{"AcrossWestSide", kAcross, 0, -175, true},
                      Node_Case{"AcrossAtZero", kAcross, 0, 0, false},
                      Node_Case{"AcrossAt180", kAcross, 0, 180, true},
                      Node_Case{"NegativeBox", {-20, -20, -10, -10}, -15, -15, true},
                      Node_Case{"NegativeBoxOutside", {-20, -20, -10, -10}, -15, -9.9999999, false},
                      Node_Case{"InvertedBoxKeepsNothing", {20, 10, 10, 20}, 15, 15, false}),
    [](const ::testing::TestParamInfo<Node_Case>& info) { return std::string(info.param.name); });

struct Matches_Case {
  const char* name;
  std::vector<std::pair<double, double>> positions;
  bool matches;
};

class Matches_Test : public ::testing::TestWithParam<Matches_Case> {};

// A position list matches when a point lies in the box, borders included. With two or more
// positions it also matches when a segment between neighbours passes through the box with no point
// inside. An empty list never matches.
TEST_P(Matches_Test, PointsByContainmentLinesBySegments) {
  std::vector<Quad_Coord> positions;
  for (const auto& p : GetParam().positions) positions.push_back(encode_coord(p.first, p.second));
  EXPECT_EQ(Bbox_Filter(kBox).matches(positions), GetParam().matches);
}

INSTANTIATE_TEST_SUITE_P(
    Positions, Matches_Test,
    ::testing::Values(Matches_Case{"Empty", {}, false},
                      Matches_Case{"PointInside", {{15, 15}}, true},
                      Matches_Case{"PointOnBorder", {{10, 10}}, true},
                      Matches_Case{"PointOutside", {{25, 15}}, false},
                      Matches_Case{"SegmentThroughBox", {{15, 5}, {15, 25}}, true},
                      Matches_Case{"SegmentBesideBox", {{25, 5}, {25, 25}}, false},
                      Matches_Case{"LastSegmentInside", {{30, 30}, {25, 25}, {15, 15}}, true}),
    [](const ::testing::TestParamInfo<Matches_Case>& info) { return std::string(info.param.name); });

// The cheap stage may keep too much but never drops a way that touches the
// box: every way that the exact test accepts survives it.
TEST(Bbox_Filter_Cheap, NeverDropsAWayThatTouchesTheBox) {
  // Builds 3000 random ways around a small box, using a fixed seed so every run is the same. A way
  // has two to five positions, because k counts down from length to 0 inclusive. Each step moves
  // up to 0.15 degrees in latitude and in longitude.
  const Bbox_Filter filter(Bbox_Double{50.0, 7.0, 50.05, 7.05});
  std::mt19937 random(17);
  std::uniform_real_distribution<double> lat(49.8, 50.25);
  std::uniform_real_distribution<double> lon(6.8, 7.25);
  std::uniform_real_distribution<double> step(-0.15, 0.15);
  std::uniform_int_distribution<int> length(1, 4);
  Set set;
  std::vector<uint32_t> touching;
  for (uint32_t id = 1; id <= 3000; ++id) {
    Way_Skeleton way{Uint32_Index(id)};
    std::vector<uint32_t> tiles;
    double la = lat(random), lo = lon(random);
    for (int k = length(random); k >= 0; --k, la += step(random), lo += step(random)) {
      way.geometry.push_back(encode_coord(la, lo));
      tiles.push_back(way.geometry.back().upper_word);
    }
    // The reference list is taken from each way's full geometry before the way is filed into the
    // set.
    if (filter.matches(way.geometry)) touching.push_back(id);
    // Each way is filed under calc_index of its positions' upper words, and every entry is sorted
    // before filtering.
    set.ways[Uint31_Index(calc_index(tiles))].push_back(way);
  }
  for (auto& entry : set.ways) std::sort(entry.second.begin(), entry.second.end());
  filter.filter(set);
  const std::vector<uint32_t> kept = ids_of(set.ways);
  // These bounds make the sample meaningful. More than 50 ways must touch the box, and at least
  // one way must be dropped, so the check is not passed by keeping everything.
  ASSERT_GT(touching.size(), 50u);
  EXPECT_LT(kept.size(), 3000u);
  for (uint32_t id : touching) EXPECT_THAT(kept, ::testing::Contains(id)) << "way " << id;
}

// get_ranges_32 must return the same object on each call, which is compared by address. It must
// equal the free get_ranges_32 called in south, north, west, east order. get_ranges_31 must equal
// calc_parents of it, which is 31 ranges for this box.
TEST(Bbox_Filter_Ranges, ComputedOnceAndShared) {
  const Bbox_Filter filter(Bbox_Double{50, 7, 50.01, 7.01});
  const auto& ranges_32 = filter.get_ranges_32();
  EXPECT_EQ(ranges_32, get_ranges_32(50, 50.01, 7, 7.01));
  EXPECT_EQ(&ranges_32, &filter.get_ranges_32());
  EXPECT_EQ(filter.get_ranges_31(), calc_parents(ranges_32));
  EXPECT_EQ(filter.get_ranges_31().size(), 31u);
}

// The ranges {0x20, 0x21} and {0x40, 0x41} keep the relations at 0x20 and 0x40, and the ones at
// 0x10 and 0x30 are emptied. The case also expects 0x80000020 to be kept, and all five entries
// stay in the map.
TEST(Filter_Relations_By_Ranges, EmptiesEntriesOutsideEveryRange) {
  std::map<Uint31_Index, std::vector<Relation_Skeleton>> relations;
  for (uint32_t index : {0x10u, 0x20u, 0x80000020u, 0x30u, 0x40u})
    relations[Uint31_Index(index)].push_back(Relation_Skeleton(Uint32_Index(index)));
  const std::set<std::pair<Uint31_Index, Uint31_Index>> ranges = {
      {Uint31_Index(0x20u), Uint31_Index(0x21u)}, {Uint31_Index(0x40u), Uint31_Index(0x41u)}};
  filter_relations_by_ranges(relations, ranges);
  EXPECT_EQ(ids_of(relations), (std::vector<uint32_t>{0x20, 0x40, 0x80000020u}));
  EXPECT_EQ(relations.size(), 5u);
}

// order_by_id returns pairs of index and pointer into the map's vectors, sorted by element id as
// 3, 5, 9. The last pointer is therefore the first element under index 1. order_attic_by_id does
// the same for attic maps, giving 6 before 8.
TEST(Order_By_Id, SortsPointersByElementId) {
  std::map<Uint32_Index, std::vector<Node_Skeleton>> nodes;
  nodes[Uint32_Index(1u)] = {Node_Skeleton(Uint64(9u), 0), Node_Skeleton(Uint64(3u), 0)};
  nodes[Uint32_Index(2u)] = {Node_Skeleton(Uint64(5u), 0)};
  const auto sorted = order_by_id(nodes, Order_By_Node_Id());
  ASSERT_EQ(sorted.size(), 3u);
  EXPECT_EQ(sorted[0].second->id.value, 3u);
  EXPECT_EQ(sorted[1].first.value, 2u);
  EXPECT_EQ(sorted[2].second, &nodes[Uint32_Index(1u)][0]);

  std::map<Uint31_Index, std::vector<Attic<Way_Skeleton>>> ways;
  ways[Uint31_Index(4u)] = {Attic<Way_Skeleton>(Way_Skeleton(Uint32_Index(8u)), 1),
                            Attic<Way_Skeleton>(Way_Skeleton(Uint32_Index(6u)), 2)};
  const auto attic_sorted = order_attic_by_id(ways, Order_By_Way_Id());
  ASSERT_EQ(attic_sorted.size(), 2u);
  EXPECT_EQ(attic_sorted[0].second->id.value, 6u);
}

// The exact stage over a small database; kBox is the fixture's box.
class Bbox_Filter_Exact : public ::testing::Test {
 protected:
  // Builds a database named filter.osm from the fixture's current file. The current ways and
  // relations are copied into the set that each test filters.
  Bbox_Filter_Exact() : db(geometry_fixture::current_file(), "filter.osm") {
    set.ways = db.current<Way_Skeleton>();
    set.relations = db.current<Relation_Skeleton>();
  }

  Database db;
  Set set;
};

TEST_F(Bbox_Filter_Exact, WaysByTheirPositions) {
  // Passing false as the last argument leaves the attic maps alone, as
  // HistoricElementsPassUnchangedWithoutAttic checks, so only current elements are judged here.
  Bbox_Filter(kBox).filter(db.stmt, *db.rman, set, false);
  const std::vector<uint32_t> ways = ids_of(set.ways);
  // 10 runs through the box, 30 crosses it without a node inside, 50 lies
  // inside; 20 is elsewhere, 21 has an unknown node, 60 runs along lat 0.
  for (uint32_t id : {10u, 30u, 50u}) EXPECT_THAT(ways, ::testing::Contains(id));
  for (uint32_t id : {20u, 21u, 60u}) EXPECT_THAT(ways, ::testing::Not(::testing::Contains(id)));
}

TEST_F(Bbox_Filter_Exact, RelationsByTheirMembers) {
  const uint32_t index = tile_index(15, 15);
  // Only a relation member: dropped. A way member outside but a node
  // member inside: kept.
  set.relations[Uint31_Index(index)].push_back(Relation_Skeleton(
      Uint32_Index(200u), {Relation_Entry(Uint64(101u), Relation_Entry::RELATION, 0)}, {}, {}));
  set.relations[Uint31_Index(index)].push_back(Relation_Skeleton(
      Uint32_Index(201u),
      {Relation_Entry(Uint64(20u), Relation_Entry::WAY, 0), Relation_Entry(Uint64(2u), Relation_Entry::NODE, 0)},
      {}, {}));
  set.relations[Uint31_Index(index)].push_back(Relation_Skeleton(
      Uint32_Index(202u), {Relation_Entry(Uint64(30u), Relation_Entry::WAY, 0)}, {}, {}));
  // Relations 200 to 202 are filed at the tile of (15, 15), inside kBox. Any drop therefore comes
  // from their members, and the entry count must not change.
  const size_t entries = set.relations.size();

  Bbox_Filter(kBox).filter(db.stmt, *db.rman, set, false);
  const std::vector<uint32_t> relations = ids_of(set.relations);
  // 100 has node 2 in the box; 202 has the crossing way 30.
  for (uint32_t id : {100u, 201u, 202u}) EXPECT_THAT(relations, ::testing::Contains(id));
  // 101 and 103 to 105 have members outside, dangling or relations only.
  for (uint32_t id : {101u, 103u, 104u, 105u, 200u})
    EXPECT_THAT(relations, ::testing::Not(::testing::Contains(id)));
  EXPECT_EQ(set.relations.size(), entries);
}

// The historic copies are stamped 100 and built from the current ways and relations. With false as
// the last argument they must come back with the same ids.
TEST_F(Bbox_Filter_Exact, HistoricElementsPassUnchangedWithoutAttic) {
  for (const auto& entry : set.ways)
    for (const Way_Skeleton& way : entry.second)
      set.attic_ways[entry.first].push_back(Attic<Way_Skeleton>(way, 100));
  for (const auto& entry : set.relations)
    for (const Relation_Skeleton& relation : entry.second)
      set.attic_relations[entry.first].push_back(Attic<Relation_Skeleton>(relation, 100));
  const std::vector<uint32_t> ways = ids_of(set.attic_ways);
  const std::vector<uint32_t> relations = ids_of(set.attic_relations);
  Bbox_Filter(kBox).filter(db.stmt, *db.rman, set, false);
  EXPECT_EQ(ids_of(set.attic_ways), ways);
  EXPECT_EQ(ids_of(set.attic_relations), relations);
}

// Even with true as the last argument, the inverted box must leave both current maps as they were.
TEST_F(Bbox_Filter_Exact, InvalidBoxChangesNothing) {
  const std::vector<uint32_t> ways = ids_of(set.ways);
  const std::vector<uint32_t> relations = ids_of(set.relations);
  Bbox_Filter(Bbox_Double{20, 10, 10, 20}).filter(db.stmt, *db.rman, set, true);
  EXPECT_EQ(ids_of(set.ways), ways);
  EXPECT_EQ(ids_of(set.relations), relations);
}

// Node 1 sat at (49.9287, 6.9207) until 2021 and then moved away; the way
// 10 and the relation 100 reach that spot only in their old versions.
class Bbox_Filter_History : public ::testing::Test {
 protected:
  // The desired timestamp is set on db.rman before the historic ways and relations are read into
  // the set.
  Bbox_Filter_History() : db(geometry_fixture::history_file(), "filter.osh") {
    db.rman->set_desired_timestamp(Timestamp(2020, 6, 1, 0, 0, 0).timestamp);
    set.attic_ways = db.at_date<Way_Skeleton>();
    set.attic_relations = db.at_date<Relation_Skeleton>();
  }

  Database db;
  Set set;
};

TEST_F(Bbox_Filter_History, OldVersionsAreTestedAtTheirDate) {
  // This box is a square 0.0001 degree on a side around the old position (49.9287, 6.9207). Way 10
  // and relation 100 stay only if they are judged at the set timestamp.
  Bbox_Filter(Bbox_Double{49.92865, 6.92065, 49.92875, 6.92075})
      .filter(db.stmt, *db.rman, set, true);
  EXPECT_EQ(ids_of(set.attic_ways), std::vector<uint32_t>{10});
  EXPECT_EQ(ids_of(set.attic_relations), std::vector<uint32_t>{100});
}

TEST_F(Bbox_Filter_History, OldVersionsAwayFromTheBoxAreDropped) {
  const size_t way_entries = set.attic_ways.size();
  // This box lies north-east of the old position, so neither historic element keeps a member
  // inside it. The way entries must stay in the map, emptied.
  Bbox_Filter(Bbox_Double{49.9292, 6.9212, 49.93, 6.922}).filter(db.stmt, *db.rman, set, true);
  EXPECT_TRUE(ids_of(set.attic_ways).empty());
  EXPECT_TRUE(ids_of(set.attic_relations).empty());
  EXPECT_EQ(set.attic_ways.size(), way_entries);
}

// Node ids that osmium's box extract keeps; false when osmium cannot run.
bool osmium_box_nodes(const std::string& file, const Bbox_Double& box, const Temp_Dir& dir,
                      std::vector<uint64_t>& ids) {
  // The shell's command -v checks whether osmium is on the path. A failure here, or when running
  // the extract, returns false so that the test can skip instead of failing.
  if (std::system("command -v osmium >/dev/null 2>&1") != 0) return false;
  const std::string out = dir.file("extract.osm");
  // osmium's -b option takes west,south,east,north, so the borders are reordered from Bbox_Double,
  // and seven decimals keep them at 10^-7 degree.
  char bounds[128];
  std::snprintf(bounds, sizeof bounds, "%.7f,%.7f,%.7f,%.7f", box.west, box.south, box.east,
                box.north);
  // The simple strategy with --overwrite writes the part of the file inside the box to out. The
  // paths are wrapped in single quotes for the shell.
  const std::string command = "osmium extract --overwrite -s simple -b " + std::string(bounds) +
                              " -o '" + out + "' '" + file + "' >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) return false;
  ids.clear();
  // The extract's node ids are read back and sorted so they can be compared with node_ids.
  for (const auto& node : tessel::db_builder::read_osm_file(out).nodes) ids.push_back(node.id);
  std::sort(ids.begin(), ids.end());
  return true;
}

TEST(Bbox_Filter_Outside, NodesAgreeWithOsmiumBoxExtract) {
  // Writes 3000 synthetic nodes from a fixed seed to an OSM file for osmium. The same nodes are
  // filed into a Set, and their decoded extent gives the borders of the test boxes.
  tessel::db_builder::Synthetic_Settings settings;
  settings.nodes = 3000;
  settings.seed = 5;
  const tessel::db_builder::Osm_Data data = tessel::db_builder::make_synthetic_data(settings);
  Temp_Dir dir;
  const std::string file = dir.file("town.osm");
  tessel::db_builder::write_osm_file(data, file);

  Set all;
  double south = 90, north = -90, west = 180, east = -180;
  for (const auto& version : data.nodes) {
    const Quad_Coord position = encode_coord(version.ilat, version.ulon);
    all.nodes[Uint32_Index(position.upper_word)].push_back(
        Node_Skeleton(Uint64(version.id), position.lower_word));
    // The extent is taken from decoded positions, so boxes derived from it use exactly the stored
    // values.
    south = std::min(south, decode_lat(position));
    north = std::max(north, decode_lat(position));
    west = std::min(west, decode_lon(position));
    east = std::max(east, decode_lon(position));
  }
  ASSERT_LT(south, north);
  ASSERT_LT(west, east);
  // An inner box, and one whose borders run through node positions.
  const Quad_Coord first = encode_coord(data.nodes.front().ilat, data.nodes.front().ulon);
  // The first box covers the middle part of the extent. The second box starts at the first node's
  // decoded position, which puts that node exactly on its south-west corner, so the comparison
  // covers a node on a border.
  const Bbox_Double boxes[] = {
      {south + (north - south) * 0.3, west + (east - west) * 0.2, south + (north - south) * 0.6,
       west + (east - west) * 0.7},
      {decode_lat(first), decode_lon(first), north, east}};
  for (const Bbox_Double& box : boxes) {
    std::vector<uint64_t> expected;
    if (!osmium_box_nodes(file, box, dir, expected)) GTEST_SKIP() << "osmium is not available";
    ASSERT_FALSE(expected.empty());
    // Each box filters a fresh copy of all the nodes.
    Set set = all;
    filter_by_bbox(box, set.nodes);
    EXPECT_EQ(node_ids(set), expected);
  }
}

}  // namespace
