/*
 * Tests the byte layouts of current node, way and relation records and of their Attic form, which
 * appends a 5-byte timestamp. It does this both by encoding objects and by decoding fixed byte
 * strings. It also checks that encoders refuse values too wide for their slots and that relation
 * size_of saturates on damaged counts. The remaining tests cover how records and attic records
 * order, and how Derived_Structure copies clone their geometry while moves hand it over.
 */
#include "storage/element_records.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "tests/storage/blank_geometry.h"
#include "tests/storage/record_bytes.h"

namespace {

using record_bytes::Bytes;
using record_bytes::concat;
using record_bytes::decode_checked;
using record_bytes::encode;
using record_bytes::le;
using record_bytes::Unaligned;
using record_bytes::values;

// A node is 12 bytes: the 8-byte id then the 4-byte lower word, both little-endian, so the first
// byte 0x01 is the id's lowest byte.
TEST(NodeSkeleton, StoredForm) {
  const Bytes stored = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0xAA, 0xBB, 0xCC, 0xDD};
  const auto node = decode_checked<Node_Skeleton>(stored);
  EXPECT_EQ(node.id.value, 0x0807060504030201ull);
  EXPECT_EQ(node.lower_word, 0xDDCCBBAAu);
  EXPECT_EQ(encode(Node_Skeleton(Uint64(0x0807060504030201ull), 0xDDCCBBAAu)), stored);
}

// A way is the 4-byte id, a 2-byte node count and a 2-byte geometry count, followed by 8-byte node
// ids and 8-byte coordinates. An empty way is the 8-byte header alone.
TEST(WaySkeleton, StoredForms) {
  struct Case {
    const char* name;
    Way_Skeleton way;
    Bytes stored;
  };
  const Quad_Coord origin = encode_coord(0.0, 0.0);
  const std::vector<Case> cases = {
      {"empty way", Way_Skeleton(Uint32_Index(7u), {}, {}), {0x07, 0, 0, 0, 0, 0, 0, 0}},
      {"nodes without geometry",
       Way_Skeleton(Uint32_Index(0x01020304u), {Uint64(10u), Uint64(0x1122334455667788ull)}, {}),
       concat({le(0x01020304u, 4), le(2, 2), le(0, 2), le(10, 8), le(0x1122334455667788ull, 8)})},
      {"nodes with geometry",
       Way_Skeleton(Uint32_Index(5u), {Uint64(1u)}, {origin}),
       concat({le(5, 4), le(1, 2), le(1, 2), le(1, 8), le(0x4A280AA2u, 4), le(0x2AAA8000u, 4)})},
      // Stored as it comes: only history expansion checks the counts.
      {"geometry count differs from node count",
       Way_Skeleton(Uint32_Index(6u), {Uint64(1u), Uint64(2u)}, {Quad_Coord(3u, 4u)}),
       concat({le(6, 4), le(2, 2), le(1, 2), le(1, 8), le(2, 8), le(3, 4), le(4, 4)})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(encode(c.way), c.stored);
    const auto way = decode_checked<Way_Skeleton>(c.stored);
    EXPECT_EQ(way.id, c.way.id);
    EXPECT_EQ(values(way.nds), values(c.way.nds));
    EXPECT_EQ(way.geometry, c.way.geometry);
  }
}

// With both 16-bit counts at their maximum the size is 8 + 16 * 65535 = 1048568 bytes, which fits
// 32 bits without saturating.
TEST(WaySkeleton, LargestCountsStillSizeCorrectly) {
  const Bytes header = concat({le(1, 4), le(0xFFFF, 2), le(0xFFFF, 2)});
  EXPECT_EQ(Way_Skeleton::size_of(Unaligned(header).data()), 8u + 8u * 2 * 0xFFFF);
}

// 0x10000 nodes do not fit the 2-byte count. size_of still yields a buffer size, and only to_data
// throws.
TEST(WaySkeleton, EncoderRefusesMoreNodesThanTheCountHolds) {
  Way_Skeleton way(Uint32_Index(1u), std::vector<Uint64>(0x10000, Uint64(1u)), {});
  Bytes buffer(way.size_of());
  EXPECT_THROW(way.to_data(buffer.data()), std::length_error);
}

// The type occupies the top 8 bits and the role the low 24, so 0xFF123456 splits into type 0xFF
// and role 0x123456.
TEST(RelationEntry, TypeAndRoleShareOneWord) {
  struct Case {
    uint32_t word;
    uint32_t type;
    uint32_t role;
  };
  const std::vector<Case> cases = {
      {0x03000005u, 3, 5},
      {0x01000000u, 1, 0},
      {0x02FFFFFFu, 2, 0xFFFFFF},
      {0xFF123456u, 0xFF, 0x123456},
      {0x00000001u, 0, 1},
  };
  for (const auto& c : cases) {
    const Bytes stored = concat({le(0x123456789Aull, 8), le(c.word, 4)});
    const auto entry = decode_checked<Relation_Entry>(stored);
    EXPECT_EQ(entry.ref.value, 0x123456789Aull);
    EXPECT_EQ(entry.type, c.type) << std::hex << c.word;
    EXPECT_EQ(entry.role, c.role) << std::hex << c.word;
    EXPECT_EQ(encode(Relation_Entry(Uint64(0x123456789Aull), c.type, c.role)), stored);
  }
}

// A role of 0x1000000 needs 25 bits and a type of 256 needs 9, so both encodings throw.
TEST(RelationEntry, EncoderRefusesFieldsWiderThanTheirBits) {
  Bytes buffer(12);
  EXPECT_THROW(Relation_Entry(Uint64(1u), 1, 0x1000000).to_data(buffer.data()), std::length_error);
  EXPECT_THROW(Relation_Entry(Uint64(1u), 256, 1).to_data(buffer.data()), std::length_error);
}

// A relation is the 4-byte id and three 4-byte counts (members, node indexes, way indexes), then
// 12-byte members, then node indexes, then way indexes. The member words show NODE as 1 and
// RELATION as 3.
TEST(RelationSkeleton, StoredForms) {
  struct Case {
    const char* name;
    Relation_Skeleton relation;
    Bytes stored;
  };
  const std::vector<Case> cases = {
      {"empty relation", Relation_Skeleton(Uint32_Index(9u)),
       concat({le(9, 4), le(0, 4), le(0, 4), le(0, 4)})},
      {"members and both index lists",
       Relation_Skeleton(Uint32_Index(0x0A0B0C0Du),
                         {Relation_Entry(Uint64(100u), Relation_Entry::NODE, 2),
                          Relation_Entry(Uint64(200u), Relation_Entry::RELATION, 5)},
                         {Uint31_Index(0x80000010u)},
                         {Uint31_Index(0x11u), Uint31_Index(0x22u)}),
       concat({le(0x0A0B0C0Du, 4), le(2, 4), le(1, 4), le(2, 4), le(100, 8), le(0x01000002u, 4),
               le(200, 8), le(0x03000005u, 4), le(0x80000010u, 4), le(0x11, 4), le(0x22, 4)})},
      {"way indexes only", Relation_Skeleton(Uint32_Index(1u), {}, {}, {Uint31_Index(0x33u)}),
       concat({le(1, 4), le(0, 4), le(0, 4), le(1, 4), le(0x33, 4)})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(encode(c.relation), c.stored);
    const auto relation = decode_checked<Relation_Skeleton>(c.stored);
    EXPECT_EQ(relation.id, c.relation.id);
    EXPECT_EQ(relation.members, c.relation.members);
    EXPECT_EQ(values(relation.node_idxs), values(c.relation.node_idxs));
    EXPECT_EQ(values(relation.way_idxs), values(c.relation.way_idxs));
  }
}

TEST(RelationSkeleton, DamagedCountsDoNotWrapTheSize) {
  // 16 + 12 * 0x15555556 wraps to 24 in 32 bits; a reader checking that
  // against its buffer would then decode far past it.
  struct Case {
    uint32_t members, node_idxs, way_idxs;
  };
  // The other cases overflow through the index lists: two lists of 0x40000000 four-byte entries
  // add 2^33 and wrap back to 16, and all-ones counts overflow in every term. The Attic size must
  // saturate the same way rather than add 5 to a wrapped sum.
  const std::vector<Case> cases = {
      {0x15555556u, 0, 0},
      {0, 0x40000000u, 0x40000000u},
      {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu},
  };
  for (const auto& c : cases) {
    const Bytes header = concat({le(1, 4), le(c.members, 4), le(c.node_idxs, 4), le(c.way_idxs, 4)});
    EXPECT_EQ(Relation_Skeleton::size_of(Unaligned(header).data()),
              std::numeric_limits<uint32_t>::max());
    EXPECT_EQ(Attic<Relation_Skeleton>::size_of(Unaligned(concat({header, le(0, 5)})).data()),
              std::numeric_limits<uint32_t>::max());
  }
}

// The timestamp is the last 5 bytes, little-endian, so 05 04 03 02 01 reads as 0x0102030405. Each
// record grows by 5 bytes, giving 17, 13 and 9 bytes here.
TEST(Attic, StoredFormsAppendFortyBitTimestamp) {
  const Bytes node_bytes = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00,
                            0x00, 0x00, 0x05, 0x04, 0x03, 0x02, 0x01};
  const Attic<Node_Skeleton> node(Node_Skeleton(Uint64(1u), 2u), 0x0102030405ull);
  EXPECT_EQ(encode(node), node_bytes);
  const auto decoded_node = decode_checked<Attic<Node_Skeleton>>(node_bytes);
  EXPECT_EQ(decoded_node.id.value, 1u);
  EXPECT_EQ(decoded_node.lower_word, 2u);
  EXPECT_EQ(decoded_node.timestamp, 0x0102030405ull);

  const Bytes id_bytes = concat({le(0x1122334455667788ull, 8), le(0xFFFFFFFFFFull, 5)});
  ASSERT_EQ(id_bytes.size(), 13u);
  const auto decoded_id = decode_checked<Attic<Uint64>>(id_bytes);
  EXPECT_EQ(decoded_id.value, 0x1122334455667788ull);
  EXPECT_EQ(decoded_id.timestamp, 0xFFFFFFFFFFull);

  const Bytes index_bytes = concat({le(0x80000010u, 4), le(0x0000000001ull, 5)});
  ASSERT_EQ(index_bytes.size(), 9u);
  const auto decoded_index = decode_checked<Attic<Uint32_Index>>(index_bytes);
  EXPECT_EQ(decoded_index.value, 0x80000010u);
  EXPECT_EQ(decoded_index.timestamp, 1u);

  // The timestamp follows a variable-length record directly.
  const Bytes way_bytes =
      concat({le(3, 4), le(1, 2), le(0, 2), le(42, 8), le(0x00FEDCBA98ull, 5)});
  const auto decoded_way = decode_checked<Attic<Way_Skeleton>>(way_bytes);
  EXPECT_EQ(values(decoded_way.nds), std::vector<uint64_t>{42});
  EXPECT_EQ(decoded_way.timestamp, 0x00FEDCBA98ull);
}

// Records compare first, and only equal records fall back to the timestamp. Node comparison
// ignores the lower word: early_low has 99 against 0 yet sorts first by its earlier timestamp.
// late_low still precedes early_high because id 1 is below 2, even though 20 > 5.
TEST(Attic, OrdersByRecordThenTimestamp) {
  using A = Attic<Node_Skeleton>;
  const A early_low(Node_Skeleton(Uint64(1u), 99u), 10);
  const A late_low(Node_Skeleton(Uint64(1u), 0u), 20);
  const A early_high(Node_Skeleton(Uint64(2u), 0u), 5);
  EXPECT_TRUE(early_low < late_low);
  EXPECT_FALSE(late_low < early_low);
  EXPECT_TRUE(late_low < early_high);
  EXPECT_FALSE(early_high < late_low);
  EXPECT_FALSE(early_low < early_low);
}

// Ids compare over their full unsigned width, so a node id above 32 bits and a way index with the
// top bit set both sort after 1.
TEST(ElementOrder, CurrentRecordsOrderById) {
  EXPECT_TRUE(Node_Skeleton(Uint64(1u), 5u) < Node_Skeleton(Uint64(0x100000000ull), 0u));
  EXPECT_TRUE(Way_Skeleton(Uint32_Index(1u)) < Way_Skeleton(Uint32_Index(0x80000000u)));
  EXPECT_FALSE(Relation_Skeleton(Uint32_Index(3u)) < Relation_Skeleton(Uint32_Index(3u)));
}

// A geometry that records how many of its kind are alive.
class Counted_Geometry : public Blank_Geometry {
 public:
  explicit Counted_Geometry(int tag) : tag_(tag) { ++alive; }
  Counted_Geometry(const Counted_Geometry& other) : Blank_Geometry(other), tag_(other.tag_) {
    ++alive;
  }
  ~Counted_Geometry() override { --alive; }
  std::unique_ptr<Opaque_Geometry> clone() const override {
    return std::make_unique<Counted_Geometry>(*this);
  }
  int tag() const { return tag_; }
  // Static, so it persists across tests; the test below resets it before counting.
  static int alive;

 private:
  int tag_;
};
int Counted_Geometry::alive = 0;

// Assumes the geometry is present and is a Counted_Geometry.
int tag_of(const Derived_Structure& structure) {
  return static_cast<const Counted_Geometry&>(*structure.geometry).tag();
}

// Copying goes through clone(), so source and copy hold distinct geometries and the count reaches
// 2. Move construction hands the pointer over without creating another. A structure without
// geometry copies as one without geometry. The count returning to 0 after the scope shows every
// clone was destroyed.
TEST(DerivedStructure, EachStructureOwnsItsOwnGeometry) {
  Counted_Geometry::alive = 0;
  {
    Derived_Structure source("area", Uint64(7u), {{"name", "x"}},
                             std::make_unique<Counted_Geometry>(1));
    Derived_Structure copy(source);
    ASSERT_TRUE(copy.geometry);
    EXPECT_NE(copy.geometry.get(), source.geometry.get());
    EXPECT_EQ(tag_of(copy), 1);
    EXPECT_EQ(copy.name, "area");
    EXPECT_EQ(copy.id.value, 7u);
    EXPECT_EQ(copy.tags, source.tags);
    EXPECT_EQ(Counted_Geometry::alive, 2);

    Derived_Structure target("b", Uint64(8u), {}, std::make_unique<Counted_Geometry>(2));
    EXPECT_EQ(Counted_Geometry::alive, 3);
    target = std::move(copy);  // drops target's old geometry
    EXPECT_EQ(Counted_Geometry::alive, 2);
    EXPECT_EQ(tag_of(target), 1);

    Derived_Structure moved(std::move(target));
    EXPECT_EQ(Counted_Geometry::alive, 2);
    EXPECT_EQ(tag_of(moved), 1);

    const Derived_Structure bare("point", Uint64(9u), {}, nullptr);
    const Derived_Structure bare_copy(bare);
    EXPECT_FALSE(bare_copy.geometry);
    // The ordering is strict in one direction: moved ("area", 7) precedes bare ("point", 9), and
    // not the reverse.
    EXPECT_FALSE(bare < moved);
    EXPECT_TRUE(moved < bare);
  }
  EXPECT_EQ(Counted_Geometry::alive, 0);
}

}  // namespace
