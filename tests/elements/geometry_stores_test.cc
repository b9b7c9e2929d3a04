// Geometry stores on small databases: positions of ways from their nodes or
// their stored positions, cropping to a box, member positions of relations,
// and the same at a past date.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "elements/missing_position.h"
#include "elements/relation_geometry_store.h"
#include "elements/way_geometry_store.h"
#include "storage/timestamp.h"
#include "testing/db_builder/osm_file_writer.h"
#include "testing/db_builder/synthetic_data.h"
#include "tests/elements/geometry_store_fixture.h"

namespace {

using namespace geometry_fixture;
using Positions = std::vector<Quad_Coord>;

// The marker the stores put where they drop a position or cannot find one; tests compare against
// it by value, so a list keeps its length when a position is cut.
const Quad_Coord kMissing = missing_position();

// Expected positions are built through the same encoding the stores return, so equality is exact
// rather than within a tolerance.
Quad_Coord at(double lat, double lon) { return encode_coord(lat, lon); }

// Each test gets a fresh database built from the current fixture file, and every current way and
// relation is loaded once in the constructor; the stores under test are then built over these
// maps.
class Current_Stores : public ::testing::Test {
 protected:
  Current_Stores() : db(current_file(), "stores.osm") {
    ways = db.current<Way_Skeleton>();
    relations = db.current<Relation_Skeleton>();
  }

  // find throws when the id is absent, which gtest reports as a failure of the calling test.
  const Way_Skeleton& way(uint32_t id) const { return find(ways, id); }
  const Relation_Skeleton& relation(uint32_t id) const { return find(relations, id); }

  Database db;
  Way_Map ways;
  Relation_Map relations;
};

// make_geometry returns positions in the way's node order, repeats included, and returns an empty
// list as soon as any node id is missing from the given nodes; ids 3 and 5 are deliberately
// absent.
TEST(Make_Geometry, CompleteWaysOnlyOrNothing) {
  const std::vector<Node> nodes = {Node(Uint64(1u), at(1, 1)), Node(Uint64(2u), at(2, 2)),
                                   Node(Uint64(4u), at(4, 4))};
  const struct {
    const char* name;
    std::vector<uint64_t> nds;
    Positions expected;
  } cases[] = {
      {"all known, way order kept", {4, 1, 2, 1}, {at(4, 4), at(1, 1), at(2, 2), at(1, 1)}},
      {"one unknown node empties the list", {1, 3, 2}, {}},
      {"unknown last node", {1, 2, 5}, {}},
      {"no node ids", {}, {}},
  };
  for (const auto& c : cases) {
    Way_Skeleton way(Uint32_Index(7u));
    for (uint64_t id : c.nds) way.nds.push_back(Uint64(id));
    EXPECT_EQ(make_geometry(way, nodes), c.expected) << c.name;
  }
  // Even a single known-looking id gives nothing when the node list itself is empty.
  Way_Skeleton way(Uint32_Index(7u));
  way.nds = {Uint64(1u)};
  EXPECT_TRUE(make_geometry(way, {}).empty()) << "empty node list";
}

// Way 20 is resolved through the nodes the store reads, way 10 through the positions stored in the
// way itself, and way 40 keeps its longitudes 170 and -170 as given.
TEST_F(Current_Stores, WayPositionsFromNodesOrStoredPositions) {
  const Way_Geometry_Store store(ways, db.stmt, *db.rman);
  EXPECT_EQ(store.get_geometry(way(20)),
            (Positions{at(49.9287, 6.9207), at(49.9288, 6.9208), at(49.9289, 6.9209)}));
  EXPECT_TRUE(store.get_geometry(way(21)).empty()) << "node 999 is unknown: no gap, no list";
  ASSERT_FALSE(way(10).geometry.empty()) << "way 10 spans many tiles and stores its positions";
  EXPECT_EQ(store.get_geometry(way(10)),
            (Positions{at(5, 5), at(14.9064, 14.9949), at(25, 25), at(30, 30), at(34.934, 34.9176)}));
  EXPECT_EQ(store.get_geometry(way(40)), (Positions{at(10, 170), at(20, -170)}));
}

// A store over no ways reads no nodes, so way 20 gets nothing, while way 10 still gets its five
// stored positions; the attic-map constructor behaves the same.
TEST_F(Current_Stores, EmptyStoreKnowsOnlyStoredPositions) {
  const Way_Geometry_Store store(Way_Map(), db.stmt, *db.rman);
  EXPECT_TRUE(store.get_geometry(way(20)).empty());
  EXPECT_EQ(store.get_geometry(way(10)).size(), 5u);

  Attic_Way_Map empty_attic;
  const Way_Geometry_Store attic_store(empty_attic, db.stmt, *db.rman);
  EXPECT_TRUE(attic_store.get_geometry(way(20)).empty());
}

// Box 10..20 in both axes. In way 10 only (14.9064, 14.9949) lies inside; (5, 5) and (25, 25) are
// kept as ends of segments reaching it, and the last two positions become missing. Way 30 has no
// node inside, yet both ends stay because its segment at latitude 15 runs through the box.
TEST_F(Current_Stores, CropKeepsPositionsNearTheBox) {
  const Way_Bbox_Geometry_Store store(ways, db.stmt, *db.rman, kSouth, kNorth, kWest, kEast);
  EXPECT_EQ(store.get_geometry(way(10)),
            (Positions{at(5, 5), at(14.9064, 14.9949), at(25, 25), kMissing, kMissing}))
      << "(30, 30) is kept only if the segment from (25, 25) touched the box";
  EXPECT_EQ(store.get_geometry(way(30)), (Positions{at(15, 5), at(15, 25)}))
      << "segment through the box keeps both ends";
  EXPECT_EQ(store.get_geometry(way(20)), (Positions{kMissing, kMissing, kMissing}));
  EXPECT_EQ(store.get_geometry(way(50)), (Positions{at(14.9062, 14.9947), at(14.9063, 14.9948)}));
  EXPECT_TRUE(store.get_geometry(way(21)).empty());
  // matches_bbox takes the two words of an encoded coordinate; (15, 15) is inside, while latitude
  // 25 lies north of the box.
  EXPECT_TRUE(store.matches_bbox(at(15, 15).upper_word, at(15, 15).lower_word));
  EXPECT_FALSE(store.matches_bbox(at(25, 15).upper_word, at(25, 15).lower_word));
}

// West 175 and east -175 give a box spanning the antimeridian; way 40's segment from 170 to -170
// passes 180 and so meets it.
TEST_F(Current_Stores, CropAcrossTheAntimeridian) {
  const Way_Bbox_Geometry_Store store(ways, db.stmt, *db.rman, 0, 30, 175, -175);
  EXPECT_EQ(store.get_geometry(way(40)), (Positions{at(10, 170), at(20, -170)}))
      << "the segment crosses the box at the antimeridian";
  // A box around longitude 0 must not catch way 40: its segment is the short one across 180.
  const Way_Bbox_Geometry_Store far(ways, db.stmt, *db.rman, 0, 30, -5, 5);
  EXPECT_EQ(far.get_geometry(way(40)), (Positions{kMissing, kMissing}))
      << "the way does not run the long way round through longitude 0";
}

// South 1 above north 0 means no box: the cropping store must return exactly what the plain store
// returns, and matches_bbox accepts any coordinate.
TEST_F(Current_Stores, CropWithoutBoxChangesNothing) {
  const Way_Geometry_Store plain(ways, db.stmt, *db.rman);
  const Way_Bbox_Geometry_Store store(ways, db.stmt, *db.rman, 1, 0, 0, 0);
  for (uint32_t id : {10u, 20u, 21u, 30u, 40u, 50u})
    EXPECT_EQ(store.get_geometry(way(id)), plain.get_geometry(way(id))) << "way " << id;
  EXPECT_TRUE(store.matches_bbox(0, 0));
}

// One list per member, in member order; a node member gives a one-element list, way members give
// their positions, relation members and dangling ways give empty lists.
TEST_F(Current_Stores, RelationMembersWithinBox) {
  const Relation_Geometry_Store store(relations, db.stmt, *db.rman, kSouth, kNorth, kWest, kEast);
  const std::vector<Positions> expected = {
      {at(14.9064, 14.9949)},                         // node inside
      {kMissing},                                     // node outside
      {at(14.9062, 14.9947), at(14.9063, 14.9948)},   // way inside
      {kMissing, kMissing},                           // crossing way: no segment test here
      {},                                             // relation member
      {kMissing},                                     // dangling node
      {},                                             // dangling way
      {},                                             // way far from the box, not read
  };
  EXPECT_EQ(store.get_geometry(relation(100)), expected);
  // Relation 101's only node sits near latitude 49.9, far north of the box.
  EXPECT_EQ(store.get_geometry(relation(101)), (std::vector<Positions>{{kMissing}}));
}

// Without a box every resolvable member gets full positions; the dangling node still gives one
// missing marker and the dangling way an empty list.
TEST_F(Current_Stores, RelationMembersWithoutBox) {
  const Relation_Geometry_Store store(relations, db.stmt, *db.rman, 1, 0, 0, 0);
  const std::vector<Positions> expected = {
      {at(14.9064, 14.9949)},
      {at(34.934, 34.9176)},
      {at(14.9062, 14.9947), at(14.9063, 14.9948)},
      {at(15, 5), at(15, 25)},
      {},
      {kMissing},
      {},
      {at(49.9287, 6.9207), at(49.9288, 6.9208), at(49.9289, 6.9209)},
  };
  EXPECT_EQ(store.get_geometry(relation(100)), expected);
  EXPECT_EQ(store.get_geometry(relation(102)),
            (std::vector<Positions>{{at(10, 170), at(20, -170)}}));
}

// A relation whose only member is way 10 is added to a copy of the map. Unlike the crossing way
// 30, way 10 has a node inside the box, so its neighbours (5, 5) and (25, 25) stay and the last
// two positions become missing, as in the way store.
TEST_F(Current_Stores, RelationWayMemberCroppedByNeighbours) {
  Relation_Map with_way_10 = relations;
  Relation_Skeleton extra(Uint32_Index(103u));
  extra.members = {Relation_Entry(Uint64(10u), Relation_Entry::WAY, 0)};
  with_way_10.begin()->second.push_back(extra);
  const Relation_Geometry_Store store(with_way_10, db.stmt, *db.rman, kSouth, kNorth, kWest,
                                      kEast);
  EXPECT_EQ(store.get_geometry(extra),
            (std::vector<Positions>{{at(5, 5), at(14.9064, 14.9949), at(25, 25), kMissing, kMissing}}));
}

// With no relations there is nothing to bound, so matches_bbox accepts any coordinate and a node
// member is reported missing because no node was read.
TEST_F(Current_Stores, RelationStoreOverNoRelationsHasNoBox) {
  const Relation_Geometry_Store store(Relation_Map(), db.stmt, *db.rman, kSouth, kNorth, kWest,
                                      kEast);
  EXPECT_TRUE(store.matches_bbox(at(80, -170).upper_word, at(80, -170).lower_word));
  EXPECT_TRUE(store.matches_bbox(0, 0));
  Relation_Skeleton lone(Uint32_Index(5u));
  lone.members = {Relation_Entry(Uint64(2u), Relation_Entry::NODE, 0)};
  EXPECT_EQ(store.get_geometry(lone), (std::vector<Positions>{{kMissing}})) << "nothing was read";
}

// Type 7 is neither node, way nor relation; it still gets an empty list, so the node member's list
// stays at index 1.
TEST_F(Current_Stores, MemberOfUnknownTypeKeepsListsAligned) {
  const Relation_Geometry_Store store(relations, db.stmt, *db.rman, 1, 0, 0, 0);
  Relation_Skeleton odd(Uint32_Index(5u));
  odd.members = {Relation_Entry(Uint64(2u), 7, 0), Relation_Entry(Uint64(2u), Relation_Entry::NODE, 0)};
  EXPECT_EQ(store.get_geometry(odd), (std::vector<Positions>{{}, {at(14.9064, 14.9949)}}));
}

// Seven decimals in "lat lon" form; the result is compared as text with the outside reader's
// lines, so both must format alike.
std::string degrees(const Quad_Coord& coord) {
  char text[64];
  std::snprintf(text, sizeof text, "%.7f %.7f", decode_lat(coord), decode_lon(coord));
  return text;
}

// Runs the outside reader over the fixture file; empty when it cannot run.
std::string outside_positions(const std::string& osm_file) {
  const std::string dir = std::string(TESSEL_SOURCE_DIR) + "/tests/elements";
  const std::string command = std::string(TESSEL_SYSTEM_PYTHON) + " '" + dir +
                              "/osm_positions.py' '" + osm_file + "' 2>/dev/null";
  std::string output;
  // A failed popen leaves the output empty, and a non-zero exit status discards whatever was read;
  // the caller takes empty output as a reason to skip.
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
    if (pclose(pipe) != 0) return "";
  }
  return output;
}

// Compares every line of the outside reader with the stores' positions.
void expect_outside_positions(Database& db, const Way_Map& ways, const Relation_Map& relations,
                              size_t at_least) {
  // GTEST_SKIP marks the test skipped and returns from this helper only, so callers invoke it
  // last.
  const std::string expected = outside_positions(db.osm_file);
  if (expected.empty()) GTEST_SKIP() << "pyosmium is not available";
  const Way_Geometry_Store way_store(ways, db.stmt, *db.rman);
  // 1, 0, 0, 0 means no box, so every position of every member is kept.
  const Relation_Geometry_Store relation_store(relations, db.stmt, *db.rman, 1, 0, 0, 0);

  std::istringstream lines(expected);
  std::string line;
  size_t compared = 0;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string kind;
    uint32_t id = 0;
    // Each line starts with a kind and an id; "w" lines list a way's positions, any other kind is
    // read as a relation line naming one member index.
    fields >> kind >> id;
    std::string ours;
    if (kind == "w") {
      const Positions positions = way_store.get_geometry(find(ways, id));
      for (const Quad_Coord& coord : positions) ours += " " + degrees(coord);
      // An empty way is written as a single "-", the form the reader uses for a way it cannot
      // place.
      if (positions.empty()) ours = " -";
    } else {
      size_t member = 0;
      fields >> member;
      const std::vector<Positions> lists = relation_store.get_geometry(find(relations, id));
      ASSERT_LT(member, lists.size()) << line;
      // Relation lines only describe single-position members, so the member's list must hold
      // exactly one entry.
      ASSERT_EQ(lists[member].size(), 1u) << line;
      ours = " " + std::to_string(member) + " " +
             (is_missing_position(lists[member][0]) ? "-" : degrees(lists[member][0]));
    }
    // The line rebuilt from the stores' positions must equal the reader's line character for
    // character.
    EXPECT_EQ(kind + " " + std::to_string(id) + ours, line);
    ++compared;
  }
  // The minimum guards against a reader that runs but prints too few lines.
  EXPECT_GE(compared, at_least);
}

TEST_F(Current_Stores, PositionsAgreeWithOutsideReader) {
  expect_outside_positions(db, ways, relations, 10);
}

// Generated data has many small ways under plain indexes, whose nodes are
// found through the child node ranges of that index.
TEST(Synthetic_Stores, PositionsAgreeWithOutsideReader) {
  // A fixed seed keeps the generated town the same on every run; it is written to an OSM file,
  // read back as text, then rebuilt by Database in its own directory.
  tessel::db_builder::Synthetic_Settings settings;
  settings.nodes = 3000;
  settings.seed = 11;
  Temp_Dir source;
  const std::string file = source.file("town.osm");
  tessel::db_builder::write_osm_file(tessel::db_builder::make_synthetic_data(settings), file);
  std::ifstream in(file);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Database db(text.c_str(), "town.osm");
  expect_outside_positions(db, db.current<Way_Skeleton>(), db.current<Relation_Skeleton>(), 100);
}

// Tests that set no desired timestamp expect the current versions, as WayNowUsesCurrentNodes
// shows.
class History_Stores : public ::testing::Test {
 protected:
  History_Stores() : db(history_file(), "stores.osh") {}
  Database db;
};

TEST_F(History_Stores, WayAtPastDateUsesNodesOfThatDate) {
  // On 2020-06-01 way 10 is at version 1 with nodes 1 and 2, and node 1 is still at its first
  // position.
  db.rman->set_desired_timestamp(Timestamp(2020, 6, 1, 0, 0, 0).timestamp);
  const Attic_Way_Map ways = db.at_date<Way_Skeleton>();
  const Way_Skeleton& old_way = find(ways, 10);
  ASSERT_EQ(old_way.nds.size(), 2u);
  const Way_Geometry_Store store(ways, db.stmt, *db.rman);
  EXPECT_EQ(store.get_geometry(old_way), (Positions{at(49.9287, 6.9207), at(49.9288, 6.9208)}));
  // Node 1 at latitude 49.9287 lies south of 49.92875 and node 2 at 49.9288 inside, so node 1
  // stays only as the neighbour of an inside position.
  const Way_Bbox_Geometry_Store cropped(ways, db.stmt, *db.rman, 49.92875, 49.93, 6, 7);
  EXPECT_EQ(cropped.get_geometry(old_way), (Positions{at(49.9287, 6.9207), at(49.9288, 6.9208)}));
}

TEST_F(History_Stores, WayNowUsesCurrentNodes) {
  // Now way 10 has three nodes and node 1 is at its version 2 position (49.929, 6.921).
  const Attic_Way_Map ways = db.at_date<Way_Skeleton>();
  const Way_Geometry_Store store(ways, db.stmt, *db.rman);
  EXPECT_EQ(store.get_geometry(find(ways, 10)),
            (Positions{at(49.929, 6.921), at(49.9288, 6.9208), at(49.9289, 6.9209)}));
}

TEST_F(History_Stores, RelationAtPastDate) {
  db.rman->set_desired_timestamp(Timestamp(2020, 6, 1, 0, 0, 0).timestamp);
  const Attic_Relation_Map relations = db.at_date<Relation_Skeleton>();
  const Relation_Skeleton& old_relation = find(relations, 100);
  ASSERT_EQ(old_relation.members.size(), 2u);
  // The box 49..50, 6..7 holds every position of the old relation, so cropped and uncropped stores
  // must agree; the other arguments mean no box.
  for (bool boxed : {false, true}) {
    const Relation_Geometry_Store store(relations, db.stmt, *db.rman, boxed ? 49 : 1,
                                        boxed ? 50 : 0, boxed ? 6 : 0, boxed ? 7 : 0);
    EXPECT_EQ(store.get_geometry(old_relation),
              (std::vector<Positions>{{at(49.9287, 6.9207)},
                                      {at(49.9287, 6.9207), at(49.9288, 6.9208)}}))
        << (boxed ? "with box" : "without box");
  }
}

TEST_F(History_Stores, RelationNowUsesCurrentMembers) {
  const Attic_Relation_Map relations = db.at_date<Relation_Skeleton>();
  const Relation_Geometry_Store store(relations, db.stmt, *db.rman, 1, 0, 0, 0);
  // Version 2 adds node 3 and uses node 1's new position, both as a member and inside way 10.
  EXPECT_EQ(store.get_geometry(find(relations, 100)),
            (std::vector<Positions>{{at(49.929, 6.921)},
                                    {at(49.9289, 6.9209)},
                                    {at(49.929, 6.921), at(49.9288, 6.9208), at(49.9289, 6.9209)}}));
}

}  // namespace
