// A difference reaches the output format pair by pair, with the feature
// action that frames it and only the parts the print mode asks for.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "output/diff_printing.h"
#include "storage/opaque_geometry.h"

namespace {

// These tests look at what reaches the format; no limit is checked.
Print_Pacer& unchecked() {
  // Built on first use and then shared by every test in this file; the callback it is given does
  // nothing.
  static Print_Pacer pacer([] {});
  return pacer;
}

// What the format was handed for one element.
struct Call {
  // The element kind, "node", "way" or "relation", or for a derived element the name on its
  // skeleton.
  std::string kind;
  uint64_t id;
  // The Feature_Action stored as an int, so the table below can give it as a plain number.
  int action;
  // Whether the main geometry reported a centre. This is how the tests tell a point, bounds or
  // centre from no geometry at all.
  bool has_center;
  bool with_tags;
  bool with_meta;
  bool with_new;
  bool new_has_geometry;
  uint32_t new_version;  // of the new side's metadata, 0 when none
};

// Stands in for an output format. Each print_item call becomes one Call, and the headers, footer,
// remarks and errors are ignored.
class Recording_Format : public Output_Handler {
 public:
  bool write_http_headers() override { return false; }
  void write_payload_header(const std::string&, const std::string&, const std::string&) override {}
  void write_footer() override {}
  void display_remark(const std::string&) override {}
  void display_error(const std::string&) override {}
  void print_global_bbox(const Bbox_Double&) override {}

  void print_item(const Node_Skeleton& skel, const Opaque_Geometry& geometry, const Tags* tags,
                  const Node_Meta* meta, const Users*, Output_Mode, const Feature_Action& action,
                  const Node_Skeleton* new_skel, const Opaque_Geometry* new_geometry,
                  const Tags*, const Node_Meta* new_meta) override {
    // Each bool records only whether that pointer was non-null. The version is read only through
    // new_meta, so a deletion's new-side metadata shows up even when the old side's meta is
    // absent.
    calls.push_back({"node", skel.id.value, action, geometry.has_center(), tags != nullptr,
                     meta != nullptr, new_skel != nullptr, new_geometry != nullptr,
                     new_meta ? new_meta->version : 0});
  }
  void print_item(const Way_Skeleton& skel, const Opaque_Geometry& geometry, const Tags* tags,
                  const Way_Meta* meta, const Users*, Output_Mode, const Feature_Action& action,
                  const Way_Skeleton* new_skel, const Opaque_Geometry* new_geometry, const Tags*,
                  const Way_Meta* new_meta) override {
    calls.push_back({"way", skel.id.value, action, geometry.has_center(), tags != nullptr,
                     meta != nullptr, new_skel != nullptr, new_geometry != nullptr,
                     new_meta ? new_meta->version : 0});
    // The geometry arrives by reference, so a clone is kept; the bounds and centre are checked
    // after print_diff_set has returned.
    geometries.push_back(geometry.clone());
  }
  void print_item(const Relation_Skeleton& skel, const Opaque_Geometry& geometry,
                  const Tags* tags, const Relation_Meta* meta, const Roles*, const Users*,
                  Output_Mode, const Feature_Action& action, const Relation_Skeleton* new_skel,
                  const Opaque_Geometry* new_geometry, const Tags*,
                  const Relation_Meta* new_meta) override {
    calls.push_back({"relation", skel.id.value, action, geometry.has_center(), tags != nullptr,
                     meta != nullptr, new_skel != nullptr, new_geometry != nullptr,
                     new_meta ? new_meta->version : 0});
    geometries.push_back(geometry.clone());
  }
  void print_item(const Derived_Skeleton& skel, const Opaque_Geometry& geometry,
                  const Tags* tags, Output_Mode, const Feature_Action& action) override {
    // A derived element has no metadata and no new side, so those fields are always false or 0
    // here.
    calls.push_back({skel.name, skel.id.value, action, geometry.has_center(), tags != nullptr,
                     false, false, false, 0});
  }

  std::vector<Call> calls;
  std::vector<std::unique_ptr<Opaque_Geometry>> geometries;  // of ways and relations
};

// Builds one side of a node pair: node 7 with the single tag k=v and the given metadata version.
// The index either places the node or is one of the Diff_Set markers for a side that is absent.
Node_With_Context node_side(uint32_t index, uint32_t version) {
  Node_With_Context side(Uint32_Index(index), Node_Skeleton(Uint64(7u), 0), Timestamp::NOW, {},
                         {{"k", "v"}}, {});
  side.meta.version = version;
  return side;
}

TEST(Diff_Printing, each_pair_gets_the_action_of_its_markers) {
  // An ordinary index for a side that exists, set against the NO_ELEMENT and NOT_IN_SET markers.
  const uint32_t REAL = 0x10000;
  struct Case {
    const char* what;
    uint32_t old_index, new_index;
    bool adiff;
    Output_Mode mode;
    Call expected;
  };
  // Compare "gone" with "gone, adiff". Outside adiff the format gets no new side (with_new false,
  // version 0). In adiff it gets the new skeleton and its version 2, but still no new geometry.
  const Case cases[] = {
      {"modified", REAL, REAL, false, 127, {"node", 7, 3, true, true, true, true, true, 2}},
      {"gone", REAL, Diff_Set::NO_ELEMENT, false, 127,
       {"node", 7, 6, true, true, true, false, false, 0}},
      {"gone, adiff", REAL, Diff_Set::NO_ELEMENT, true, 127,
       {"node", 7, 6, true, true, true, true, false, 2}},
      // The new side's metadata of a deletion goes out whatever the mode.
      {"left the set, adiff, no metadata asked", REAL, Diff_Set::NOT_IN_SET, true, 15,
       {"node", 7, 4, true, false, false, true, false, 2}},
      {"created", Diff_Set::NO_ELEMENT, REAL, false, 127,
       {"node", 7, 7, true, true, true, false, false, 0}},
      // An old side that was not in the set has no position to show.
      {"entered the set, adiff", Diff_Set::NOT_IN_SET, REAL, true, 1,
       {"node", 7, 3, false, false, false, true, true, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Diff_Set diff;
    // The old side always has version 1 and the new side version 2. An expected new_version of 2
    // therefore proves the new side's metadata reached the format.
    diff.nodes.emplace_back(node_side(c.old_index, 1), node_side(c.new_index, 2));
    Recording_Format format;
    print_diff_set(diff, c.mode, format, nullptr, nullptr, c.adiff, unchecked());
    // Asserted rather than expected, so that front() is never read from an empty vector.
    ASSERT_EQ(format.calls.size(), 1u);
    const Call& call = format.calls.front();
    const Call& e = c.expected;
    // kind and id are not compared, because every case uses node 7.
    EXPECT_EQ(call.action, e.action);
    EXPECT_EQ(call.has_center, e.has_center);
    EXPECT_EQ(call.with_tags, e.with_tags);
    EXPECT_EQ(call.with_meta, e.with_meta);
    EXPECT_EQ(call.with_new, e.with_new);
    EXPECT_EQ(call.new_has_geometry, e.new_has_geometry);
    EXPECT_EQ(call.new_version, e.new_version);
  }
}

// One derived element on each side. Both must arrive with their tags even in mode 1, which in the
// node table above carries neither tags nor metadata.
TEST(Diff_Printing, derived_elements_carry_their_tags_in_every_mode) {
  Diff_Set diff;
  diff.deriveds_old.emplace_back("stat", Uint64(1u),
                                 std::vector<std::pair<std::string, std::string>>{{"n", "1"}},
                                 nullptr);
  diff.deriveds_new.emplace_back("stat", Uint64(2u),
                                 std::vector<std::pair<std::string, std::string>>{{"n", "2"}},
                                 nullptr);
  Recording_Format format;
  print_diff_set(diff, 1, format, nullptr, nullptr, false, unchecked());
  ASSERT_EQ(format.calls.size(), 2u);
  // The old list is printed before the new one: erase first, then create.
  EXPECT_EQ(format.calls[0].action, Output_Handler::erase);
  EXPECT_EQ(format.calls[1].action, Output_Handler::create);
  EXPECT_TRUE(format.calls[0].with_tags && format.calls[1].with_tags);
}

// Mode 0x100 asks for bounds and 0x200 for a centre. has_center is true whenever either was built;
// with no geometry asked for, or with nothing to build it from, it is false.
TEST(Diff_Printing, way_geometry_by_mode) {
  struct Case {
    const char* what;
    std::vector<Quad_Coord> positions;
    Output_Mode mode;
    bool has_center;
  };
  const Quad_Coord somewhere = encode_coord(43.7, 7.4);
  const Case cases[] = {
      {"bounds of positions", {somewhere, encode_coord(43.8, 7.5)}, 0x100, true},
      {"missing positions give no bounds", {Quad_Coord(), Quad_Coord()}, 0x100, false},
      {"centre", {somewhere}, 0x200, true},
      {"no geometry asked", {somewhere}, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Diff_Set diff;
    Way_With_Context side(Uint31_Index(0x10000u), Way_Skeleton(Uint32_Index(3u)), Timestamp::NOW,
                          {}, {}, c.positions);
    // The old side is a NO_ELEMENT marker, so the pair is a creation. As in the "created" node
    // case, the new side becomes print_item's main element and geometry.
    diff.ways.emplace_back(Way_With_Context::marker(Diff_Set::NO_ELEMENT, Uint32_Index(3u)),
                           side);
    Recording_Format format;
    // Each case's mode is combined with 1 before printing.
    print_diff_set(diff, c.mode | 1, format, nullptr, nullptr, false, unchecked());
    ASSERT_EQ(format.calls.size(), 1u);
    EXPECT_EQ(format.calls.front().has_center, c.has_center);
  }
}

// Bounds and centre printed for a created way or relation. Boxes spanning
// 180 degrees or more of longitude go the short way round the antimeridian.
TEST(Diff_Printing, bounds_and_centre_of_ways_and_relations) {
  using Lists = std::vector<std::vector<Quad_Coord>>;
  // A default-constructed Quad_Coord stands for a position that is missing. The cases show it is
  // skipped when bounds are built, not counted as a point.
  const Quad_Coord missing;
  struct Case {
    const char* what;
    bool relation;
    Lists positions;  // a way takes the first list
    Output_Mode mode;
    double south, west, north, east;  // of the box; the centre takes south and west
  };
  // Antimeridian trace for the way: the longitudes 179.5, -179 and 178, taken naively, span 358.5
  // degrees. Going the short way gives west 178 and east -179, only 3 degrees wide, so west ends
  // up greater than east. The centre case takes the midpoint of that box: latitude (-17 + -16) / 2
  // = -16.5, and longitude 178 + 1.5 = 179.5.
  const Case cases[] = {
      {"way box", false, {{encode_coord(10.0, 20.0), encode_coord(12.0, 24.0)}}, 0x100,
       10.0, 20.0, 12.0, 24.0},
      {"way box skips a missing position", false,
       {{encode_coord(10.0, 20.0), missing, encode_coord(12.0, 24.0)}}, 0x100,
       10.0, 20.0, 12.0, 24.0},
      {"relation box over member lists", true,
       {{encode_coord(10.0, 20.0), missing}, {encode_coord(12.0, 24.0)}}, 0x100,
       10.0, 20.0, 12.0, 24.0},
      {"relation centre", true, {{encode_coord(10.0, 20.0)}, {encode_coord(12.0, 24.0)}}, 0x200,
       11.0, 22.0, 0, 0},
      {"way box across the antimeridian", false,
       {{encode_coord(-16.5, 179.5), encode_coord(-16.0, -179.0), encode_coord(-17.0, 178.0)}},
       0x100, -17.0, 178.0, -16.0, -179.0},
      {"way centre across the antimeridian", false,
       {{encode_coord(-16.5, 179.5), encode_coord(-16.0, -179.0), encode_coord(-17.0, 178.0)}},
       0x200, -16.5, 179.5, 0, 0},
      {"relation box across the antimeridian", true,
       {{encode_coord(65.0, -170.0)}, {encode_coord(66.0, 175.0), encode_coord(64.0, 179.0)}},
       0x100, 64.0, 175.0, 66.0, -170.0},
  };
  // The relation's longitudes -170, 175 and 179 likewise yield the box 175 to -170, 15 degrees
  // wide, instead of the naive 349.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Diff_Set diff;
    if (c.relation) {
      Relation_With_Context side(Uint31_Index(0x10000u), Relation_Skeleton(Uint32_Index(5u)),
                                 Timestamp::NOW, {}, {}, c.positions);
      diff.relations.emplace_back(
          Relation_With_Context::marker(Diff_Set::NO_ELEMENT, Uint32_Index(5u)), side);
    } else {
      Way_With_Context side(Uint31_Index(0x10000u), Way_Skeleton(Uint32_Index(3u)),
                            Timestamp::NOW, {}, {}, c.positions.front());
      diff.ways.emplace_back(Way_With_Context::marker(Diff_Set::NO_ELEMENT, Uint32_Index(3u)),
                             side);
    }
    Recording_Format format;
    print_diff_set(diff, c.mode | 1, format, nullptr, nullptr, false, unchecked());
    ASSERT_EQ(format.geometries.size(), 1u);
    const Opaque_Geometry& printed = *format.geometries.front();
    // Box cases check all four edges. Centre cases reuse south and west as the expected latitude
    // and longitude.
    if (c.mode == 0x100) {
      ASSERT_TRUE(printed.has_bbox());
      // The coordinates went through encode_coord, so they are compared within a tolerance rather
      // than exactly.
      EXPECT_NEAR(printed.south(), c.south, 1e-7);
      EXPECT_NEAR(printed.west(), c.west, 1e-7);
      EXPECT_NEAR(printed.north(), c.north, 1e-7);
      EXPECT_NEAR(printed.east(), c.east, 1e-7);
    } else {
      ASSERT_TRUE(printed.has_center());
      EXPECT_NEAR(printed.center_lat(), c.south, 1e-7);
      EXPECT_NEAR(printed.center_lon(), c.west, 1e-7);
    }
  }
}

}  // namespace
