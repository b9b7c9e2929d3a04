/*
 * Tests the stored byte forms of Area_Skeleton and Area_Block with the record_bytes helpers.
 * encode writes a record to bytes, decode_checked reads it back, and le builds the expected
 * little-endian fields. A skeleton is a 4-byte id, a 4-byte count and 4-byte block indexes. A
 * block is a 4-byte id, a 2-byte count and 5-byte points. Further cases cover size overflow,
 * truncation to 40 bits, the count limit and ordering.
 */
#include "storage/area_records.h"

#include <gtest/gtest.h>

#include <limits>
#include <set>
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

TEST(AreaSkeleton, StoredForms) {
  struct Case {
    uint32_t id;
    std::vector<uint32_t> indexes;
    Bytes stored;
  };
  const std::vector<Case> cases = {
      {7, {}, concat({le(7, 4), le(0, 4)})},
      {0x80000001u, {0x100u, 0x80000200u},
       concat({le(0x80000001u, 4), le(2, 4), le(0x100u, 4), le(0x80000200u, 4)})},
  };
  for (const auto& c : cases) {
    std::vector<Uint31_Index> indexes;
    for (uint32_t v : c.indexes) indexes.emplace_back(v);
    EXPECT_EQ(encode(Area_Skeleton(c.id, indexes)), c.stored);
    const auto area = decode_checked<Area_Skeleton>(c.stored);
    EXPECT_EQ(area.id, c.id);
    EXPECT_EQ(values(area.block_indexes), c.indexes);
  }
}

TEST(AreaSkeleton, DamagedCountDoesNotWrapTheSize) {
  const Bytes header = concat({le(1, 4), le(0x40000000u, 4)});
  // A count of 0x40000000 indexes at 4 bytes each needs 8 + 2^32 bytes. size_of reports the
  // largest uint32_t instead of a wrapped small size.
  EXPECT_EQ(Area_Skeleton::size_of(Unaligned(header).data()), std::numeric_limits<uint32_t>::max());
}

TEST(AreaSkeleton, SameIdIsSameRecord) {
  std::set<Area_Skeleton> areas;
  areas.insert(Area_Skeleton(5, {Uint31_Index(1u)}));
  // Ordering looks at the id alone, so this second id-5 record counts as a duplicate and is not
  // inserted.
  areas.insert(Area_Skeleton(5, {Uint31_Index(2u), Uint31_Index(3u)}));
  areas.insert(Area_Skeleton(4, {}));
  ASSERT_EQ(areas.size(), 2u);
  EXPECT_EQ(areas.begin()->id, 4u);
}

TEST(AreaBlock, StoredForms) {
  struct Case {
    uint32_t id;
    std::vector<uint64_t> points;
    Bytes stored;
  };
  const std::vector<Case> cases = {
      {0, {}, concat({le(0, 4), le(0, 2)})},
      {9, {0x12345678AAull, 0xFFFFFFFFFFull},
       concat({le(9, 4), le(2, 2), le(0x12345678AAull, 5), le(0xFFFFFFFFFFull, 5)})},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(encode(Area_Block(c.id, c.points)), c.stored);
    const auto block = decode_checked<Area_Block>(c.stored);
    EXPECT_EQ(block.id, c.id);
    EXPECT_EQ(block.points, c.points);
  }
}

TEST(AreaBlock, OnlyLow40BitsOfAPointAreStored) {
  // The point uses 48 bits, and encoding keeps only its low 5 bytes.
  const Area_Block full_code(3, {0x4A280AA2FFull << 8 | 0x11});
  const Area_Block back(Unaligned(encode(full_code)).data());
  EXPECT_EQ(back.points, std::vector<uint64_t>{(0x4A280AA2FFull << 8 | 0x11) & 0xFFFFFFFFFFull});
}

TEST(AreaBlock, EncoderRefusesMorePointsThanTheCountHolds) {
  // 0x10000 points is one more than the 2-byte count can hold.
  const Area_Block block(1, std::vector<uint64_t>(0x10000, 1));
  Bytes buffer(block.size_of());
  // to_data throws instead of writing a wrapped count.
  EXPECT_THROW(block.to_data(buffer.data()), std::length_error);
}

TEST(AreaBlock, OrdersByIdThenPointsWithPrefixFirst) {
  struct Case {
    Area_Block lhs, rhs;
    bool lhs_first;
  };
  // Ids compare first. For equal ids, points compare element by element, so a prefix comes first
  // and empty sorts before {0}. Equal blocks are not less than each other.
  const std::vector<Case> cases = {
      {{1, {9, 9}}, {2, {1}}, true},
      {{2, {1}}, {1, {9, 9}}, false},
      {{1, {1, 2}}, {1, {1, 3}}, true},
      {{1, {1, 2}}, {1, {1, 2, 0}}, true},
      {{1, {1, 2, 0}}, {1, {1, 2}}, false},
      {{1, {}}, {1, {0}}, true},
      {{1, {1, 2}}, {1, {1, 2}}, false},
      {{1, {0xFFFFFFFFFFull}}, {1, {0x10000000000ull}}, true},
  };
  // The last case compares 0xFFFFFFFFFF with 2^40, whose low 40 bits are zero. It still orders
  // them by full 64-bit value.
  for (size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(cases[i].lhs < cases[i].rhs, cases[i].lhs_first) << "case " << i;
  EXPECT_EQ(Area_Block(1, {1, 2}), Area_Block(1, {1, 2}));
  EXPECT_NE(Area_Block(1, {1, 2}), Area_Block(1, {1}));
}

}  // namespace
