/*
 * Tests the delta records that store a way or relation as changes against a newer version.
 * expand_diff is checked on its own with table cases. Way_Delta and Relation_Delta are then
 * checked for their byte layout and for their Attic form with a 5-byte timestamp appended. Further
 * tests check size_of saturating on damaged counts, expand against a reference, and the error text
 * when way geometry and nodes disagree. The last test checks how Delta_Ref_Comparator orders
 * pointers to attic deltas.
 */
#include "storage/element_deltas.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/storage/record_bytes.h"

namespace {

using record_bytes::Bytes;
using record_bytes::concat;
using record_bytes::decode_checked;
using record_bytes::encode;
using record_bytes::le;
using record_bytes::Unaligned;
using record_bytes::values;

std::vector<Uint64> nodes(std::initializer_list<uint64_t> list) {
  std::vector<Uint64> out;
  for (uint64_t v : list) out.emplace_back(v);
  return out;
}

// Removals are indexes into the reference, and additions carry their index in the result. In the
// first case, slot 0 takes 10 and slot 1 takes the addition 25. Reference entry 1 (20) is removed
// and 30 fills slot 2. The addition at 3 is appended after the reference runs out, giving 10 25 30
// 40.
TEST(ExpandDiff, MergesRemovalsAndAdditions) {
  using Added = std::vector<std::pair<uint32_t, Uint64>>;
  struct Case {
    const char* name;
    std::vector<uint64_t> reference;
    std::vector<uint32_t> removed;
    Added added;
    std::vector<uint64_t> expected;
  };
  // Removals are consumed in the order given. With {2, 0}, entry 0 is kept because the next
  // removal is 2, entry 2 is then removed, and 0 is never met again, leaving 10 20. An addition
  // whose index lies past the result built so far, such as 5 after two entries, is dropped.
  const std::vector<Case> cases = {
      {"replace and append after the loop", {10, 20, 30}, {1},
       {{1, Uint64(25u)}, {3, Uint64(40u)}}, {10, 25, 30, 40}},
      {"insert at the front", {10, 20, 30}, {}, {{0, Uint64(5u)}}, {5, 10, 20, 30}},
      {"remove everything", {10, 20}, {0, 1}, {}, {}},
      {"unreachable addition is dropped", {10, 20}, {}, {{5, Uint64(99u)}}, {10, 20}},
      {"nothing changes", {10, 20, 30}, {}, {}, {10, 20, 30}},
      {"empty reference takes additions in a row", {}, {}, {{0, Uint64(1u)}, {1, Uint64(2u)}},
       {1, 2}},
      {"additions after a gap are dropped", {}, {}, {{0, Uint64(1u)}, {2, Uint64(3u)}}, {1}},
      {"leftover removals are ignored", {10}, {0, 4, 7}, {}, {}},
      {"consecutive additions in the middle", {10, 20}, {},
       {{1, Uint64(11u)}, {2, Uint64(12u)}}, {10, 11, 12, 20}},
      {"remove last, add in its place", {10, 20, 30}, {2}, {{2, Uint64(33u)}}, {10, 20, 33}},
      // Damaged: more removals than entries must not wrap the reserve.
      {"more removals than entries", {10}, {0, 1, 2, 3, 4}, {}, {}},
      {"removals out of order drop what the walk meets", {10, 20, 30}, {2, 0}, {}, {10, 20}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Uint64> reference;
    for (uint64_t v : c.reference) reference.emplace_back(v);
    std::vector<Uint64> result;
    EXPECT_NO_THROW(expand_diff(reference, c.removed, c.added, result));
    EXPECT_EQ(values(result), c.expected);
  }
}

// Runs the template for coordinates, relation members and indexes. An insertion at 0 lands before
// the kept reference entry, and removing the only entry leaves an empty list.
TEST(ExpandDiff, WorksForEveryStoredElementType) {
  std::vector<Quad_Coord> coords;
  expand_diff<Quad_Coord>({Quad_Coord(1, 1), Quad_Coord(2, 2)}, {0}, {{1, Quad_Coord(3, 3)}}, coords);
  EXPECT_EQ(coords, (std::vector<Quad_Coord>{Quad_Coord(2, 2), Quad_Coord(3, 3)}));

  std::vector<Relation_Entry> members;
  expand_diff<Relation_Entry>({Relation_Entry(Uint64(1u), 1, 0)}, {},
                              {{0, Relation_Entry(Uint64(2u), 2, 7)}}, members);
  EXPECT_EQ(members, (std::vector<Relation_Entry>{Relation_Entry(Uint64(2u), 2, 7),
                                                  Relation_Entry(Uint64(1u), 1, 0)}));

  std::vector<Uint31_Index> idxs;
  expand_diff<Uint31_Index>({Uint31_Index(5u)}, {0}, {}, idxs);
  EXPECT_TRUE(idxs.empty());
}

void expect_way_delta(const Way_Delta& actual, const Way_Delta& expected) {
  EXPECT_EQ(actual.id, expected.id);
  EXPECT_EQ(actual.full, expected.full);
  EXPECT_EQ(actual.nds_removed, expected.nds_removed);
  EXPECT_EQ(actual.nds_added, expected.nds_added);
  EXPECT_EQ(actual.geom_removed, expected.geom_removed);
  EXPECT_EQ(actual.geom_added, expected.geom_added);
}

Way_Delta way_delta(uint32_t id, bool full, std::vector<uint32_t> nds_removed,
                    std::vector<std::pair<uint32_t, Uint64>> nds_added,
                    std::vector<uint32_t> geom_removed,
                    std::vector<std::pair<uint32_t, Quad_Coord>> geom_added) {
  Way_Delta delta;
  delta.id = Uint32_Index(id);
  delta.full = full;
  delta.nds_removed = std::move(nds_removed);
  delta.nds_added = std::move(nds_added);
  delta.geom_removed = std::move(geom_removed);
  delta.geom_added = std::move(geom_added);
  return delta;
}

// The full form holds the id, the marker 0xFFFFFFFF, the node count and the geometry count, then
// 8-byte node ids and coordinates as two 4-byte words. It stores only values, and decoding numbers
// them from 0. The change form holds the id and four counts: nodes removed, nodes added, geometry
// removed, geometry added. Removal indexes follow as 4 bytes each, and each addition is a 4-byte
// index followed by its value. All integers are little-endian.
TEST(WayDelta, StoredForms) {
  struct Case {
    const char* name;
    Way_Delta delta;
    Bytes stored;
  };
  const std::vector<Case> cases = {
      {"full, nodes only", way_delta(5, true, {}, {{0, Uint64(10u)}, {1, Uint64(11u)}}, {}, {}),
       concat({le(5, 4), le(0xFFFFFFFFu, 4), le(2, 4), le(0, 4), le(10, 8), le(11, 8)})},
      {"full, with geometry",
       way_delta(6, true, {}, {{0, Uint64(10u)}}, {}, {{0, Quad_Coord(0x11u, 0x22u)}}),
       concat({le(6, 4), le(0xFFFFFFFFu, 4), le(1, 4), le(1, 4), le(10, 8), le(0x11, 4),
               le(0x22, 4)})},
      {"changes, nothing changed", way_delta(7, false, {}, {}, {}, {}),
       concat({le(7, 4), le(0, 4), le(0, 4), le(0, 4), le(0, 4)})},
      {"changes, one of each",
       way_delta(8, false, {2}, {{1, Uint64(0x0102030405060708ull)}}, {3},
                 {{4, Quad_Coord(0xAABBCCDDu, 0x11223344u)}}),
       concat({le(8, 4), le(1, 4), le(1, 4), le(1, 4), le(1, 4), le(2, 4), le(1, 4),
               le(0x0102030405060708ull, 8), le(3, 4), le(4, 4), le(0xAABBCCDDu, 4),
               le(0x11223344u, 4)})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(encode(c.delta), c.stored);
    expect_way_delta(decode_checked<Way_Delta>(c.stored), c.delta);
    // The Attic form is the same bytes followed by a 5-byte little-endian timestamp, read right
    // after the variable-length record.
    const Bytes attic = concat({c.stored, le(0x0102030405ull, 5)});
    const auto attic_delta = decode_checked<Attic<Way_Delta>>(attic);
    expect_way_delta(attic_delta, c.delta);
    EXPECT_EQ(attic_delta.timestamp, 0x0102030405ull);
  }
  // An empty change record is the 20-byte header alone: the id plus four zero counts.
  EXPECT_EQ(cases[2].stored.size(), 20u);
}

// Each header makes a plain 32-bit size sum wrap. In the full form, 16 + 8 * 0x20000000 wraps to
// 16. In the change form, 4 * 0x40000000 wraps to 0 and 12 * 0x15555556 wraps to 8. size_of must
// report 0xFFFFFFFF instead of the small wrapped sum.
TEST(WayDelta, DamagedCountsDoNotWrapTheSize) {
  const std::vector<Bytes> headers = {
      concat({le(1, 4), le(0xFFFFFFFFu, 4), le(0x20000000u, 4), le(0, 4)}),
      concat({le(1, 4), le(0x40000000u, 4), le(0, 4), le(0, 4), le(0, 4)}),
      concat({le(1, 4), le(0, 4), le(0x15555556u, 4), le(0, 4), le(0, 4)}),
  };
  for (const auto& header : headers)
    EXPECT_EQ(Way_Delta::size_of(Unaligned(concat({header, Bytes(8)})).data()), 0xFFFFFFFFu);
}

Way_Skeleton way(uint32_t id, std::vector<Uint64> nds, std::vector<Quad_Coord> geometry) {
  return Way_Skeleton(Uint32_Index(id), std::move(nds), std::move(geometry));
}

// The full form takes its values in order and ignores both the reference and the stored positions,
// so indexes 0 and 7 still give nodes 1 2. A change record whose id differs from the reference's
// yields an empty way with id 0, and no exception.
TEST(WayDelta, ExpandsAgainstTheNewerVersion) {
  const Quad_Coord a(1, 1), b(2, 2), c(3, 3);
  struct Case {
    const char* name;
    Way_Delta delta;
    Way_Skeleton reference;
    uint32_t id;
    std::vector<uint64_t> nds;
    std::vector<Quad_Coord> geometry;
  };
  // An empty result geometry is accepted beside a single node, unlike the non-empty mismatches in
  // the next test.
  const std::vector<Case> cases = {
      {"full form ignores the reference",
       way_delta(5, true, {}, {{0, Uint64(1u)}, {7, Uint64(2u)}}, {}, {{3, a}}),
       way(99, nodes({8, 9}), {}), 5, {1, 2}, {a}},
      {"changes against another id give id 0",
       way_delta(5, false, {}, {{0, Uint64(1u)}}, {}, {}), way(6, nodes({8}), {}), 0, {}, {}},
      {"empty change copies the reference", way_delta(5, false, {}, {}, {}, {}),
       way(5, nodes({8, 9}), {a, b}), 5, {8, 9}, {a, b}},
      {"empty change copies a reference without geometry", way_delta(5, false, {}, {}, {}, {}),
       way(5, nodes({8, 9}), {}), 5, {8, 9}, {}},
      {"geometry follows the nodes",
       way_delta(5, false, {1}, {{1, Uint64(7u)}}, {1}, {{1, c}}),
       way(5, nodes({8, 9}), {a, b}), 5, {8, 7}, {a, c}},
      {"empty geometry passes with nodes", way_delta(5, false, {0, 1}, {}, {}, {}),
       way(5, nodes({8, 9, 10}), {}), 5, {10}, {}},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.name);
    const Way_Skeleton result = t.delta.expand(t.reference);
    EXPECT_EQ(result.id.value, t.id);
    EXPECT_EQ(values(result.nds), t.nds);
    EXPECT_EQ(result.geometry, t.geometry);
  }
}

// In the first case, nodes become 10 25 30 40 while geometry stays at three entries, one of them
// replaced. In the second, geometry loses two of its three entries while the nodes stay at three.
// The expected text lists the result, then the delta's four lists, then the reference. Coordinates
// are printed to six significant digits, so -0.1234567 appears as -0.123457.
TEST(WayDelta, BadGeometryTellsTheWholeExpansion) {
  const Quad_Coord london = encode_coord(51.5, -0.1234567);
  const std::vector<Quad_Coord> reference_geometry = {
      encode_coord(1.5, 2.25), encode_coord(-3.0, 4.0), encode_coord(0.0, 0.0)};
  struct Case {
    Way_Delta delta;
    std::string text;
  };
  const std::vector<Case> cases = {
      {way_delta(42, false, {1}, {{1, Uint64(25u)}, {3, Uint64(40u)}}, {0}, {{0, london}}),
       "Bad geometry for way 42: nds 10 25 30 40, geom 51.5,-0.123457 -3,4 0,0"
       " by applying nds_removed  1, nds_added 1,25 3,40, geom_removed 0,"
       " geom_added 0 51.5,-0.123457 on nds 10 20 30, geom 1.5,2.25 -3,4 0,0"},
      {way_delta(7, false, {}, {}, {1, 2}, {}),
       "Bad geometry for way 7: nds 10 20 30, geom 1.5,2.25 by applying nds_removed ,"
       " nds_added, geom_removed 1 2, geom_added on nds 10 20 30, geom 1.5,2.25 -3,4 0,0"},
  };
  for (const auto& c : cases) {
    // The reference takes the delta's id, so expansion goes through the change path instead of
    // returning id 0.
    const Way_Skeleton reference = way(c.delta.id.value, nodes({10, 20, 30}), reference_geometry);
    try {
      c.delta.expand(reference);
      ADD_FAILURE() << "no error for way " << c.delta.id.value;
    } catch (const std::logic_error& e) {
      EXPECT_EQ(std::string(e.what()), c.text);
    }
  }
}

void expect_relation_delta(const Relation_Delta& actual, const Relation_Delta& expected) {
  EXPECT_EQ(actual.id, expected.id);
  EXPECT_EQ(actual.full, expected.full);
  EXPECT_EQ(actual.members_removed, expected.members_removed);
  EXPECT_EQ(actual.members_added, expected.members_added);
  EXPECT_EQ(actual.node_idxs_removed, expected.node_idxs_removed);
  EXPECT_EQ(actual.node_idxs_added, expected.node_idxs_added);
  EXPECT_EQ(actual.way_idxs_removed, expected.way_idxs_removed);
  EXPECT_EQ(actual.way_idxs_added, expected.way_idxs_added);
}

// The full form holds the id, the marker 0xFFFFFFFF, and counts of members, node indexes and way
// indexes (20 bytes), then 12-byte members and 4-byte indexes. The change form holds the id plus
// six counts (28 bytes): members removed and added, node indexes removed and added, way indexes
// removed and added. The lists follow in that same order.
TEST(RelationDelta, StoredForms) {
  const Relation_Entry member(Uint64(0x123456789ull), Relation_Entry::WAY, 5);
  // A member is an 8-byte ref plus one word with the type in the top byte and the role in the low
  // 24 bits, so WAY (2) with role 5 gives 0x02000005.
  const Bytes member_bytes = concat({le(0x123456789ull, 8), le(0x02000005u, 4)});

  Relation_Delta full;
  full.id = Uint32_Index(9u);
  full.full = true;
  full.members_added = {{0, member}};
  full.node_idxs_added = {{0, Uint31_Index(0x80000100u)}, {1, Uint31_Index(0x200u)}};
  full.way_idxs_added = {{0, Uint31_Index(0x300u)}};
  const Bytes full_bytes = concat({le(9, 4), le(0xFFFFFFFFu, 4), le(1, 4), le(2, 4), le(1, 4),
                                   member_bytes, le(0x80000100u, 4), le(0x200u, 4), le(0x300u, 4)});

  Relation_Delta changes;
  changes.id = Uint32_Index(10u);
  changes.members_removed = {0, 3};
  changes.members_added = {{1, member}};
  changes.node_idxs_removed = {};
  changes.node_idxs_added = {{0, Uint31_Index(0x400u)}};
  changes.way_idxs_removed = {2};
  changes.way_idxs_added = {{5, Uint31_Index(0x80000500u)}};
  const Bytes changes_bytes =
      concat({le(10, 4), le(2, 4), le(1, 4), le(0, 4), le(1, 4), le(1, 4), le(1, 4), le(0, 4),
              le(3, 4), le(1, 4), member_bytes, le(0, 4), le(0x400u, 4), le(2, 4), le(5, 4),
              le(0x80000500u, 4)});

  Relation_Delta empty_changes;
  empty_changes.id = Uint32_Index(11u);
  const Bytes empty_bytes = concat({le(11, 4), Bytes(24, 0)});

  struct Case {
    const char* name;
    const Relation_Delta& delta;
    const Bytes& stored;
    size_t size;
  };
  // The change size adds 4 bytes for each of the three removals, 16 for the member addition (index
  // plus 12-byte member) and 8 for each index addition: 28 + 12 + 16 + 16 = 72.
  const std::vector<Case> cases = {
      {"full", full, full_bytes, 20 + 12 + 4 * 3},
      {"changes", changes, changes_bytes, 28 + 4 * 3 + 16 + 8 * 2},
      {"empty changes", empty_changes, empty_bytes, 28},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.stored.size(), c.size);
    EXPECT_EQ(encode(c.delta), c.stored);
    expect_relation_delta(decode_checked<Relation_Delta>(c.stored), c.delta);
    const auto attic = decode_checked<Attic<Relation_Delta>>(concat({c.stored, le(77, 5)}));
    expect_relation_delta(attic, c.delta);
    EXPECT_EQ(attic.timestamp, 77u);
  }
}

// Against relation 4, dropping member 0 and inserting m3 at 1 gives m2 m3. Removing the only node
// index empties that list. Inserting at 0 puts 0x80000100 ahead of the two reference way indexes.
TEST(RelationDelta, ExpandsAgainstTheNewerVersion) {
  const Relation_Entry m1(Uint64(1u), 1, 0), m2(Uint64(2u), 2, 1), m3(Uint64(3u), 3, 2);
  const Relation_Skeleton reference(Uint32_Index(4u), {m1, m2}, {Uint31_Index(0x100u)},
                                    {Uint31_Index(0x200u), Uint31_Index(0x300u)});

  Relation_Delta changes;
  changes.id = Uint32_Index(4u);
  changes.members_removed = {0};
  changes.members_added = {{1, m3}};
  changes.node_idxs_removed = {0};
  changes.way_idxs_added = {{0, Uint31_Index(0x80000100u)}};
  Relation_Skeleton result = changes.expand(reference);
  EXPECT_EQ(result.id.value, 4u);
  EXPECT_EQ(result.members, (std::vector<Relation_Entry>{m2, m3}));
  EXPECT_TRUE(result.node_idxs.empty());
  ASSERT_EQ(result.way_idxs.size(), 3u);
  EXPECT_EQ(result.way_idxs[0].value, 0x80000100u);

  // Lists of any lengths pass: relations have no size check.
  changes.id = Uint32_Index(5u);
  result = changes.expand(reference);
  // A mismatched id gives an empty relation with id 0, as it does for ways.
  EXPECT_EQ(result.id.value, 0u);
  EXPECT_TRUE(result.members.empty());
  EXPECT_TRUE(result.way_idxs.empty());

  Relation_Delta full;
  full.id = Uint32_Index(5u);
  full.full = true;
  full.members_added = {{0, m3}};
  // The full form keeps its own id and members and ignores the reference.
  result = full.expand(reference);
  EXPECT_EQ(result.id.value, 5u);
  EXPECT_EQ(result.members, std::vector<Relation_Entry>{m3});
}

// Pointers are ordered by id ascending and, within one id, by timestamp descending, so each
// element's newest delta comes first. Comparing an entry with itself must be false, as std::sort
// requires a strict ordering.
TEST(DeltaRefComparator, SortsByIdThenNewestFirst) {
  auto attic = [](uint32_t id, uint64_t expiry) {
    Way_Delta delta;
    delta.id = Uint32_Index(id);
    return Attic<Way_Delta>(delta, expiry);
  };
  const std::vector<Attic<Way_Delta>> deltas = {attic(7, 100), attic(6, 50), attic(7, 200),
                                                attic(6, 500), attic(8, 1)};
  std::vector<const Attic<Way_Delta>*> order;
  for (const auto& d : deltas) order.push_back(&d);
  std::sort(order.begin(), order.end(), Delta_Ref_Comparator());
  std::vector<std::pair<uint32_t, uint64_t>> got;
  for (const auto* d : order) got.emplace_back(d->id.value, d->timestamp);
  EXPECT_EQ(got, (std::vector<std::pair<uint32_t, uint64_t>>{
                     {6, 500}, {6, 50}, {7, 200}, {7, 100}, {8, 1}}));
  EXPECT_FALSE(Delta_Ref_Comparator()(&deltas[0], &deltas[0]));
}

}  // namespace
