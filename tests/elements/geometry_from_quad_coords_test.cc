// Geometries from stored positions: the one-to-one builders, the printed
// full geometry, bounds and centre by print mode, and the stored forms of
// the difference output.

#include <gtest/gtest.h>

#include <vector>

#include "elements/geometry_classes.h"
#include "elements/geometry_from_quad_coords.h"
#include "elements/missing_position.h"
#include "elements/relation_geometry_store.h"
#include "elements/way_geometry_store.h"
#include "tests/elements/geometry_store_fixture.h"

namespace {

using namespace geometry_fixture;
using Positions = std::vector<Quad_Coord>;
using Member_Positions = std::vector<Positions>;

const Quad_Coord kMissing = missing_position();
// Three distinct known positions. For the pair {kB, kC} used below, kB has the lower latitude (-3
// < 40) and the higher longitude (4 > -70), so south and east come from kB and north and west come
// from kC.
const Quad_Coord kA = encode_coord(10.5, 20.25);
const Quad_Coord kB = encode_coord(-3.0, 4.0);
const Quad_Coord kC = encode_coord(40.0, -70.0);

template <typename Geometry>
const Geometry* as(const Opaque_Geometry* geometry) {
  // Yields null when the object is not of that class, so ASSERT_TRUE(as<X>(g)) checks the dynamic
  // class of a result.
  return dynamic_cast<const Geometry*>(geometry);
}

void expect_way_pos(const Opaque_Geometry& geometry, uint32_t pos, const Quad_Coord& coord) {
  // Asserts validity first, so lat and lon are never compared at a placeholder slot; the ASSERT
  // leaves only this helper, and the calling test goes on.
  ASSERT_TRUE(geometry.way_pos_is_valid(pos)) << "position " << pos;
  EXPECT_EQ(geometry.way_pos_lat(pos), decode_lat(coord));
  EXPECT_EQ(geometry.way_pos_lon(pos), decode_lon(coord));
}

// make_linestring_way_geom always builds a Linestring_Geometry, while new_opaque_geometry picks
// the class from the positions: one missing position makes the whole way a Partial_Way_Geometry.
// The missing entry keeps its slot, so the size stays 3 and index 2 still holds kB.
TEST(Way_Geometry_From_Positions, LineOrPartialWay) {
  const auto line = make_linestring_way_geom({kA, kB});
  ASSERT_TRUE(as<Linestring_Geometry>(line.get()));
  EXPECT_EQ(line->way_size(), 2u);
  expect_way_pos(*line, 0, kA);
  expect_way_pos(*line, 1, kB);

  const auto partial = new_opaque_geometry(Positions{kA, kMissing, kB});
  ASSERT_TRUE(as<Partial_Way_Geometry>(partial.get()));
  EXPECT_EQ(partial->way_size(), 3u);
  expect_way_pos(*partial, 0, kA);
  EXPECT_FALSE(partial->way_pos_is_valid(1));
  // A placeholder slot reports 100 and 200 as its latitude and longitude; the length and relevance
  // tests use the same pair as their gap point.
  EXPECT_EQ(partial->way_pos_lat(1), 100.0);
  EXPECT_EQ(partial->way_pos_lon(1), 200.0);
  expect_way_pos(*partial, 2, kB);

  const auto empty = make_linestring_way_geom({});
  // With no positions nothing is missing, so the result is an empty line and not a null geometry.
  ASSERT_TRUE(as<Linestring_Geometry>(empty.get())) << "no positions: a line, not nothing";
  EXPECT_EQ(empty->way_size(), 0u);
}

TEST(Relation_Geometry_From_Positions, CompoundWhenComplete) {
  // Each member list becomes one component, in order: a list of one position becomes a point and a
  // longer list becomes a line. relation_pos_lon(1, 1) reads the second position of member 1,
  // which is kC.
  const auto compound = make_verbatim_rel_geom({{kA}, {kB, kC}, {kC}});
  ASSERT_TRUE(as<Compound_Geometry>(compound.get()));
  const auto& components = *compound->get_components();
  ASSERT_EQ(components.size(), 3u);
  EXPECT_TRUE(as<Point_Geometry>(components[0].get()));
  EXPECT_TRUE(as<Linestring_Geometry>(components[1].get()));
  EXPECT_TRUE(as<Point_Geometry>(components[2].get())) << "a one-node way is a point";
  EXPECT_EQ(compound->relation_pos_lat(0), decode_lat(kA));
  EXPECT_EQ(compound->relation_pos_lon(1, 1), decode_lon(kC));

  // An empty list of members still yields a Compound_Geometry, with no components.
  const auto no_members = new_opaque_geometry(Member_Positions{});
  ASSERT_TRUE(as<Compound_Geometry>(no_members.get()));
  EXPECT_TRUE(no_members->get_components()->empty());
}

TEST(Relation_Geometry_From_Positions, PartialWhenAnythingIsMissing) {
  // An empty member list, shown here as a relation member, becomes a Null_Geometry component, and
  // that alone makes the whole result partial.
  const auto with_relation_member = make_verbatim_rel_geom({{kA}, {}});
  ASSERT_TRUE(as<Partial_Relation_Geometry>(with_relation_member.get()));
  const auto& first = *with_relation_member->get_components();
  ASSERT_EQ(first.size(), 2u);
  EXPECT_TRUE(as<Point_Geometry>(first[0].get()));
  EXPECT_TRUE(as<Null_Geometry>(first[1].get()));

  // Unlike a known single position, which becomes a point, a single missing position becomes a
  // one-slot partial way whose only slot is invalid.
  const auto missing_node = make_verbatim_rel_geom({{kMissing}});
  ASSERT_TRUE(as<Partial_Relation_Geometry>(missing_node.get()));
  const auto& second = *missing_node->get_components();
  ASSERT_EQ(second.size(), 1u);
  const auto* way = as<Partial_Way_Geometry>(second[0].get());
  ASSERT_TRUE(way) << "a missing node member is a way of one placeholder";
  EXPECT_EQ(way->way_size(), 1u);
  EXPECT_FALSE(way->way_pos_is_valid(0));

  // A gap inside one member makes the relation partial, but the other slots stay readable: member
  // 1 keeps all 3 slots, and slot 2 still decodes to kC.
  const auto gap_in_way = make_verbatim_rel_geom({{kA}, {kB, kMissing, kC}});
  ASSERT_TRUE(as<Partial_Relation_Geometry>(gap_in_way.get()));
  EXPECT_TRUE(gap_in_way->relation_pos_is_valid(0));
  EXPECT_EQ(gap_in_way->relation_way_size(1), 3u);
  EXPECT_TRUE(gap_in_way->relation_pos_is_valid(1, 0));
  EXPECT_FALSE(gap_in_way->relation_pos_is_valid(1, 1));
  EXPECT_EQ(gap_in_way->relation_pos_lat(1, 2), decode_lat(kC));
}

class Printed_Geometry : public ::testing::Test {
 protected:
  // Loads print.osm and takes the current way and relation skeletons. Both stores are built from
  // those maps with the same trailing arguments 1, 0, 0, 0; the printing tests pass a store, or
  // nullptr where they test without one.
  Printed_Geometry() : db(current_file(), "print.osm") {
    ways = db.current<Way_Skeleton>();
    relations = db.current<Relation_Skeleton>();
    way_store = std::make_unique<Way_Bbox_Geometry_Store>(ways, db.stmt, *db.rman, 1, 0, 0, 0);
    relation_store =
        std::make_unique<Relation_Geometry_Store>(relations, db.stmt, *db.rman, 1, 0, 0, 0);
  }

  Database db;
  Way_Map ways;
  Relation_Map relations;
  std::unique_ptr<Way_Bbox_Geometry_Store> way_store;
  std::unique_ptr<Relation_Geometry_Store> relation_store;
};

enum class Kind { null, line, compound, box, point };

// Checks the five classes in a fixed order and returns the first match. Any other class fails the
// current test through the EXPECT and is reported as null.
Kind kind_of(const Opaque_Geometry* geometry) {
  if (as<Linestring_Geometry>(geometry)) return Kind::line;
  if (as<Compound_Geometry>(geometry)) return Kind::compound;
  if (as<Bbox_Geometry>(geometry)) return Kind::box;
  if (as<Point_Geometry>(geometry)) return Kind::point;
  EXPECT_TRUE(as<Null_Geometry>(geometry)) << "unexpected geometry class";
  return Kind::null;
}

TEST_F(Printed_Geometry, ModeTable) {
  // In each row, store tells whether a geometry store is passed. Without a store every mode yields
  // null. With one, 0x300 gives a box and 0x380 a line or compound, so the full geometry wins over
  // bounds and bounds win over the centre. Modes 0x0 and 0x1 ask for nothing.
  const struct {
    uint32_t mode;
    bool store;
    Kind way;
    Kind relation;
  } cases[] = {
      {0x80, true, Kind::line, Kind::compound},   {0x80, false, Kind::null, Kind::null},
      {0x100, true, Kind::box, Kind::box},        {0x100, false, Kind::null, Kind::null},
      {0x200, true, Kind::point, Kind::point},    {0x200, false, Kind::null, Kind::null},
      {0x300, true, Kind::box, Kind::box},        {0x300, false, Kind::null, Kind::null},
      {0x380, true, Kind::line, Kind::compound},  {0x380, false, Kind::null, Kind::null},
      {0x0, true, Kind::null, Kind::null},        {0x1, true, Kind::null, Kind::null},
  };
  // One maker serves every case. Each result is checked before the next call because a later call
  // replaces the previous geometry.
  Geometry_From_Quad_Coords maker;
  for (const auto& c : cases) {
    EXPECT_EQ(kind_of(maker.make_way_geom(find(ways, 20), c.mode,
                                          c.store ? way_store.get() : nullptr)),
              c.way)
        << "way, mode " << c.mode << (c.store ? " with" : " without") << " store";
    EXPECT_EQ(kind_of(maker.make_relation_geom(find(relations, 102), c.mode,
                                               c.store ? relation_store.get() : nullptr)),
              c.relation)
        << "relation, mode " << c.mode << (c.store ? " with" : " without") << " store";
  }
}

TEST_F(Printed_Geometry, BoundsAndCentreOfAWay) {
  Geometry_From_Quad_Coords maker;
  // The ends are encoded and then decoded, so the expected values carry the same stored precision
  // as the geometry's own values.
  const Quad_Coord first = encode_coord(49.9287, 6.9207);
  const Quad_Coord last = encode_coord(49.9289, 6.9209);
  const Opaque_Geometry* box = maker.make_way_geom(find(ways, 20), 0x100, way_store.get());
  EXPECT_EQ(box->south(), decode_lat(first));
  EXPECT_EQ(box->north(), decode_lat(last));
  EXPECT_EQ(box->west(), decode_lon(first));
  EXPECT_EQ(box->east(), decode_lon(last));
  const Opaque_Geometry* center = maker.make_way_geom(find(ways, 20), 0x200, way_store.get());
  // The centre is the middle of the box: for latitude, about (49.9287 + 49.9289) / 2 = 49.9288.
  EXPECT_EQ(center->center_lat(), (decode_lat(first) + decode_lat(last)) / 2);
  EXPECT_EQ(center->center_lon(), (decode_lon(first) + decode_lon(last)) / 2);
}

TEST_F(Printed_Geometry, AWayWithAnUnknownNodePrintsAnEmptyLine) {
  Geometry_From_Quad_Coords maker;
  // Way 21 refers to a node that has no position. In full mode it prints as an empty line and not
  // as a partial way, and it has neither bounds nor a centre.
  const Opaque_Geometry* full = maker.make_way_geom(find(ways, 21), 0x80, way_store.get());
  ASSERT_TRUE(as<Linestring_Geometry>(full));
  EXPECT_EQ(full->way_size(), 0u);
  EXPECT_EQ(kind_of(maker.make_way_geom(find(ways, 21), 0x100, way_store.get())), Kind::null);
  EXPECT_EQ(kind_of(maker.make_way_geom(find(ways, 21), 0x200, way_store.get())), Kind::null);
}

// Bounds across the antimeridian, for ways as for relations: a span of 180
// degrees or more goes the short way round.
TEST_F(Printed_Geometry, BoundsAcrossTheAntimeridian) {
  // A box whose west is greater than its east wraps over 180. From 170 to -170 the eastward span
  // is 20 degrees, so west is 170, east is -170 and the centre is 180. At exactly 180 degrees, -90
  // and 90 still wrap. Points only at 0 and 180 give the full -180 to 180 range with centre 0.
  const struct {
    const char* name;
    bool relation;
    uint32_t id;
    double west, east, center_lon;
  } cases[] = {
      {"way 170 to -170", false, 40, 170, -170, 180},
      {"relation 170 to -170", true, 102, 170, -170, 180},
      {"relation -90 and 90: exactly 180", true, 103, 90, -90, 180},
      {"relation 0 and 180: no negative side", true, 104, -180, 180, 0},
      {"way 0 and 180: no negative side", false, 60, -180, 180, 0},
  };
  Geometry_From_Quad_Coords maker;
  for (const auto& c : cases) {
    // The same element is asked first for its bounds (0x100) and then for its centre (0x200).
    const Opaque_Geometry* box =
        c.relation ? maker.make_relation_geom(find(relations, c.id), 0x100, relation_store.get())
                   : maker.make_way_geom(find(ways, c.id), 0x100, way_store.get());
    ASSERT_EQ(kind_of(box), Kind::box) << c.name;
    EXPECT_EQ(box->west(), c.west) << c.name;
    EXPECT_EQ(box->east(), c.east) << c.name;
    const Opaque_Geometry* center =
        c.relation ? maker.make_relation_geom(find(relations, c.id), 0x200, relation_store.get())
                   : maker.make_way_geom(find(ways, c.id), 0x200, way_store.get());
    ASSERT_EQ(kind_of(center), Kind::point) << c.name;
    EXPECT_EQ(center->center_lon(), c.center_lon) << c.name;
  }
}

TEST_F(Printed_Geometry, RelationWithoutUsablePositions) {
  Geometry_From_Quad_Coords maker;
  // Relation 105 has no usable positions: bounds and centre are null, but full mode still returns
  // a partial relation.
  const Relation_Skeleton& dangling = find(relations, 105);
  EXPECT_EQ(kind_of(maker.make_relation_geom(dangling, 0x100, relation_store.get())), Kind::null);
  EXPECT_EQ(kind_of(maker.make_relation_geom(dangling, 0x200, relation_store.get())), Kind::null);
  EXPECT_TRUE(as<Partial_Relation_Geometry>(
      maker.make_relation_geom(dangling, 0x80, relation_store.get())));
}

TEST_F(Printed_Geometry, CroppedAwayWayHasNoBounds) {
  // A way store built with -10, -5, -10, -5 instead of 1, 0, 0, 0 leaves way 20 without bounds,
  // while full mode gives a partial way rather than a line.
  const Way_Bbox_Geometry_Store far(ways, db.stmt, *db.rman, -10, -5, -10, -5);
  Geometry_From_Quad_Coords maker;
  EXPECT_EQ(kind_of(maker.make_way_geom(find(ways, 20), 0x100, &far)), Kind::null);
  EXPECT_TRUE(as<Partial_Way_Geometry>(maker.make_way_geom(find(ways, 20), 0x80, &far)));
}

TEST(Stored_Form_Geometry, WayFromPositionsByMode) {
  const Positions line = {kB, kC};
  const Positions gap = {kA, kMissing};
  const Positions only_missing = {kMissing, kMissing};
  const Positions none;
  // These builders take stored positions and need no store. An empty list asked for full geometry
  // and bounds (0x180) passes on to bounds, and bounds of nothing is null. A list of only missing
  // positions also has no bounds, and a gap is skipped when the box is computed.
  const struct {
    const char* name;
    const Positions* positions;
    uint32_t mode;
    Kind expected;
  } cases[] = {
      {"full geometry", &line, 0x80, Kind::line},
      {"full geometry wins over bounds", &line, 0x380, Kind::line},
      {"empty positions fall through to bounds", &none, 0x180, Kind::null},
      {"empty positions, nothing else", &none, 0x80, Kind::null},
      {"bounds", &line, 0x100, Kind::box},
      {"bounds win over centre", &line, 0x300, Kind::box},
      {"centre", &line, 0x200, Kind::point},
      {"bounds of a gap", &gap, 0x100, Kind::box},
      {"only missing positions", &only_missing, 0x100, Kind::null},
      {"nothing asked", &line, 0x1, Kind::null},
  };
  Geometry_From_Quad_Coords maker;
  for (const auto& c : cases)
    EXPECT_EQ(kind_of(maker.make_way_geom(*c.positions, c.mode)), c.expected) << c.name;

  // The box of {kB, kC}: south -3 and east 4 come from kB, north 40 and west -70 come from kC.
  const Opaque_Geometry* made = maker.make_way_geom(line, 0x100);
  EXPECT_EQ(made->south(), decode_lat(kB));
  EXPECT_EQ(made->west(), decode_lon(kC));
  EXPECT_EQ(made->north(), decode_lat(kC));
  EXPECT_EQ(made->east(), decode_lon(kB));
  // The only known position in gap is kA, so the centre of gap is kA itself.
  made = maker.make_way_geom(gap, 0x200);
  EXPECT_EQ(made->center_lat(), decode_lat(kA));
  EXPECT_EQ(made->center_lon(), decode_lon(kA));
}

TEST(Stored_Form_Geometry, RelationFromMemberListsByMode) {
  const Member_Positions members = {{kA}, {kB, kC}};
  const Member_Positions only_missing = {{kMissing}, {}};
  const Member_Positions none;
  Geometry_From_Quad_Coords maker;
  EXPECT_EQ(kind_of(maker.make_relation_geom(members, 0x80)), Kind::compound);
  // Unlike a way, a relation given an empty member list under 0x180 returns an empty compound, and
  // bounds are never tried.
  const Opaque_Geometry* empty = maker.make_relation_geom(none, 0x180);
  ASSERT_EQ(kind_of(empty), Kind::compound) << "given but empty lists do not fall through";
  EXPECT_TRUE(empty->get_components()->empty());
  EXPECT_EQ(kind_of(maker.make_relation_geom(members, 0x100)), Kind::box);
  EXPECT_EQ(kind_of(maker.make_relation_geom(members, 0x200)), Kind::point);
  EXPECT_EQ(kind_of(maker.make_relation_geom(only_missing, 0x100)), Kind::null);
  EXPECT_EQ(kind_of(maker.make_relation_geom(members, 0x1)), Kind::null);
}

TEST(Stored_Form_Geometry, EachCallReplacesTheLastGeometry) {
  const Positions line = {kA, kB};
  Geometry_From_Quad_Coords maker;
  // The result of this call is dropped; the next call replaces it in the maker.
  maker.make_way_geom(line, 0x80);
  const Opaque_Geometry* second = maker.make_relation_geom(Member_Positions{}, 0x1);
  EXPECT_EQ(kind_of(second), Kind::null);
  // A way built after a relation call comes out whole, so nothing is carried over from the null
  // result in between.
  const Opaque_Geometry* third = maker.make_way_geom(line, 0x80);
  ASSERT_EQ(kind_of(third), Kind::line);
  EXPECT_EQ(third->way_size(), 2u);
}

}  // namespace
