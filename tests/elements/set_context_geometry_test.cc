// Geometry handed out by the set contexts: nodes at their stored position,
// ways and relations built from the positions their stores gathered, now
// and at a past date.

#include <gtest/gtest.h>

#include <vector>

#include "elements/set_with_context.h"
#include "query/evaluation_context.h"
#include "tests/elements/geometry_store_fixture.h"

namespace {

using namespace geometry_fixture;

// Gathers every current node skeleton, with a predicate that keeps all of them, grouped under
// their index. The sets in these tests hold all elements of the loaded file.
std::map<Uint32_Index, std::vector<Node_Skeleton>> current_nodes(Database& db) {
  std::map<Uint32_Index, std::vector<Node_Skeleton>> result;
  collect_items_flat(db.stmt, *db.rman, Element_Kind<Node_Skeleton>::current(),
                     Trivial_Predicate<Node_Skeleton>(), result);
  return result;
}

// Searches each index bucket in turn for the element with the given id. It returns that bucket's
// index and a pointer into the map, which stays valid only while the map is unchanged, and throws
// if no element matches.
template <typename Map, typename Id>
std::pair<typename Map::key_type, const typename Map::mapped_type::value_type*> locate(
    const Map& map, Id id) {
  for (const auto& entry : map)
    for (const auto& element : entry.second)
      if (element.id.value == id) return {entry.first, &element};
  throw std::runtime_error("no element");
}

// Copies a way geometry's positions, in order, into plain points.
std::vector<Point_Double> line_of(const Opaque_Geometry& geometry) {
  std::vector<Point_Double> points;
  for (uint32_t i = 0; i < geometry.way_size(); ++i)
    points.push_back({geometry.way_pos_lat(i), geometry.way_pos_lon(i)});
  return points;
}

// Loads current.osm and fills the set with all current nodes, ways and relations, so each test
// starts from the same full set.
class Context_Geometry : public ::testing::Test {
 protected:
  Context_Geometry() : db(current_file(), "current.osm") {
    set.nodes = current_nodes(db);
    set.ways = db.current<Way_Skeleton>();
    set.relations = db.current<Relation_Skeleton>();
  }
  Database db;
  Set set;
};

TEST_F(Context_Geometry, NodesWaysAndRelationsGetTheirShapes) {
  Set_With_Context context;
  // Geometry is only available after prefetch has run with GEOMETRY usage for this set.
  // get_context takes the element's index together with the element.
  context.prefetch(Set_Usage::GEOMETRY, set, db.stmt, *db.rman);

  const auto node = locate(set.nodes, 2u);
  const Opaque_Geometry* point = context.get_context(node.first, *node.second).geometry;
  ASSERT_NE(point, nullptr);
  EXPECT_NEAR(point->center_lat(), 14.9064, 1e-9);
  EXPECT_NEAR(point->center_lon(), 14.9949, 1e-9);

  const auto way = locate(set.ways, 50u);
  const Opaque_Geometry* line = context.get_context(way.first, *way.second).geometry;
  ASSERT_NE(line, nullptr);
  ASSERT_TRUE(line->has_faithful_way_geometry());
  const auto points = line_of(*line);
  ASSERT_EQ(points.size(), 2u);
  EXPECT_NEAR(points[0].lat, 14.9062, 1e-9);
  EXPECT_NEAR(points[0].lon, 14.9947, 1e-9);
  EXPECT_NEAR(points[1].lat, 14.9063, 1e-9);
  EXPECT_NEAR(points[1].lon, 14.9948, 1e-9);

  // Relation 100: nodes 2 and 5, ways 50 and 30, a relation, a missing
  // node, a missing way and way 20.
  const auto relation = locate(set.relations, 100u);
  const Opaque_Geometry* members = context.get_context(relation.first, *relation.second).geometry;
  ASSERT_NE(members, nullptr);
  ASSERT_TRUE(members->has_faithful_relation_geometry());
  ASSERT_NE(members->get_components(), nullptr);
  // There is one component per member, in member order: 0 is node 2, 2 is way 50, 4 is the
  // relation, 5 is the missing node and 7 is way 20.
  EXPECT_EQ(members->get_components()->size(), 8u);
  EXPECT_TRUE(members->relation_pos_is_valid(0));
  EXPECT_NEAR(members->relation_pos_lat(0), 14.9064, 1e-9);
  EXPECT_EQ(members->relation_way_size(2), 2u);
  EXPECT_NEAR(members->relation_pos_lat(2, 1), 14.9063, 1e-9);
  EXPECT_FALSE(members->relation_pos_is_valid(4)) << "a relation member has no position";
  EXPECT_FALSE(members->relation_pos_is_valid(5)) << "an unknown node has no position";
  EXPECT_EQ(members->relation_way_size(7), 3u);
}

TEST_F(Context_Geometry, GeometryOnlyWhenAskedFor) {
  // With any usage other than GEOMETRY, get_context returns no geometry for nodes, ways or
  // relations.
  for (uint32_t usage : {Set_Usage::TAGS, Set_Usage::META, Set_Usage::SKELETON}) {
    Set_With_Context context;
    context.prefetch(usage, set, db.stmt, *db.rman);
    const auto node = locate(set.nodes, 2u);
    EXPECT_EQ(context.get_context(node.first, *node.second).geometry, nullptr) << usage;
    const auto way = locate(set.ways, 10u);
    EXPECT_EQ(context.get_context(way.first, *way.second).geometry, nullptr) << usage;
    const auto relation = locate(set.relations, 101u);
    EXPECT_EQ(context.get_context(relation.first, *relation.second).geometry, nullptr) << usage;
  }
}

TEST_F(Context_Geometry, EachCallReplacesThePreviousGeometry) {
  Set_With_Context context;
  context.prefetch(Set_Usage::GEOMETRY, set, db.stmt, *db.rman);
  const auto first = locate(set.ways, 10u);
  const auto second = locate(set.ways, 50u);
  // The first result is read before the second call, and its pointer is not kept past it.
  EXPECT_EQ(context.get_context(first.first, *first.second).geometry->way_size(), 5u);
  const Opaque_Geometry* latest = context.get_context(second.first, *second.second).geometry;
  EXPECT_EQ(latest->way_size(), 2u);
  // Without historic elements there is no historic store to serve them.
  const Attic<Way_Skeleton> old(*first.second, 10);
  EXPECT_EQ(context.get_context(first.first, old).geometry, nullptr);
}

TEST(Context_Geometry_History, HistoricWaysAndRelationsUseThePositionsOfTheirDate) {
  Database db(history_file(), "history.osh");
  // The desired timestamp is set before the elements are gathered and prefetched, so both the
  // elements and their positions are taken as of that date.
  db.rman->set_desired_timestamp(Timestamp(2020, 6, 1, 0, 0, 0).timestamp);
  Set set;
  set.attic_ways = db.at_date<Way_Skeleton>();
  set.attic_relations = db.at_date<Relation_Skeleton>();
  Set_With_Context context;
  context.prefetch(Set_Usage::GEOMETRY, set, db.stmt, *db.rman);

  const auto way = locate(set.attic_ways, 10u);
  const Opaque_Geometry* line = context.get_context(way.first, *way.second).geometry;
  ASSERT_NE(line, nullptr);
  const auto points = line_of(*line);
  ASSERT_EQ(points.size(), 2u) << "node 3 joined later";
  EXPECT_NEAR(points[0].lat, 49.9287, 1e-9) << "node 1 before it moved";
  EXPECT_NEAR(points[0].lon, 6.9207, 1e-9);

  const auto relation = locate(set.attic_relations, 100u);
  const Opaque_Geometry* members = context.get_context(relation.first, *relation.second).geometry;
  ASSERT_NE(members, nullptr);
  // At that date the relation has two members: a node whose position is read at 0, and a way with
  // two positions at 1.
  EXPECT_EQ(members->get_components()->size(), 2u);
  EXPECT_NEAR(members->relation_pos_lat(0), 49.9287, 1e-9);
  EXPECT_EQ(members->relation_way_size(1), 2u);
}

}  // namespace
