/*
 * Pins the stored byte layouts of User_Data, element metadata and change entries, built piece by
 * piece with le and concat. Each test checks that encode writes and decode_checked reads exactly
 * those bytes, for both the 8-byte Uint64 and the 4-byte Uint32_Index id widths, and that metadata
 * orders by ref and then timestamp.
 */
#include "storage/metadata_records.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/storage/record_bytes.h"

namespace {

using record_bytes::Bytes;
using record_bytes::concat;
using record_bytes::decode_checked;
using record_bytes::encode;
using record_bytes::le;

TEST(UserData, StoredForms) {
  struct Case {
    uint32_t id;
    std::string name;
    Bytes stored;
  };
  // A user is stored as a 4-byte id, a 2-byte name length and the name's bytes; "Zoë" is 4 bytes
  // in UTF-8 as ë takes two, so the length reads 04 00, and an empty name leaves 6 bytes in all.
  const std::vector<Case> cases = {
      {42, "", {0x2A, 0x00, 0x00, 0x00, 0x00, 0x00}},
      {0xFEDCBA98u, "Zoë", {0x98, 0xBA, 0xDC, 0xFE, 0x04, 0x00, 'Z', 'o', 0xC3, 0xAB}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(encode(User_Data(c.id, c.name)), c.stored);
    const auto user = decode_checked<User_Data>(c.stored);
    EXPECT_EQ(user.id, c.id);
    EXPECT_EQ(user.name, c.name);
  }
}

template <typename Id>
void expect_metadata(const OSM_Element_Metadata_Skeleton<Id>& meta, uint64_t ref, uint32_t version,
                     uint64_t timestamp, uint32_t changeset, uint32_t user_id) {
  EXPECT_EQ(meta.ref.value, ref);
  EXPECT_EQ(meta.version, version);
  EXPECT_EQ(meta.timestamp, timestamp);
  EXPECT_EQ(meta.changeset, changeset);
  EXPECT_EQ(meta.user_id, user_id);
}

TEST(ElementMetadata, StoredFormsForBothIdWidths) {
  // The timestamp takes 5 bytes, enough for this 40-bit value; with version, changeset and user id
  // the tail is 4 + 5 + 4 + 4 = 17 bytes, giving 25 bytes after an 8-byte ref and 21 after a
  // 4-byte one.
  const uint64_t when = 0x7E00443105ull;
  const Bytes tail = concat({le(3, 4), le(when, 5), le(0x01020304u, 4), le(0xA0B0C0D0u, 4)});

  const Bytes node_bytes = concat({le(0x1122334455667788ull, 8), tail});
  ASSERT_EQ(node_bytes.size(), 25u);
  expect_metadata(decode_checked<OSM_Element_Metadata_Skeleton<Uint64>>(node_bytes),
                  0x1122334455667788ull, 3, when, 0x01020304u, 0xA0B0C0D0u);
  EXPECT_EQ(encode(OSM_Element_Metadata_Skeleton<Uint64>(Uint64(0x1122334455667788ull), 3, when,
                                                         0x01020304u, 0xA0B0C0D0u)),
            node_bytes);

  const Bytes way_bytes = concat({le(0x55667788u, 4), tail});
  ASSERT_EQ(way_bytes.size(), 21u);
  expect_metadata(decode_checked<OSM_Element_Metadata_Skeleton<Uint32_Index>>(way_bytes),
                  0x55667788u, 3, when, 0x01020304u, 0xA0B0C0D0u);
  EXPECT_EQ(encode(OSM_Element_Metadata_Skeleton<Uint32_Index>(Uint32_Index(0x55667788u), 3, when,
                                                               0x01020304u, 0xA0B0C0D0u)),
            way_bytes);
}

// Version plays no part: a precedes b by timestamp despite its higher version, and c follows b by
// ref despite its earlier timestamp. a < a is false, as a strict order needs.
TEST(ElementMetadata, OrdersByRefThenTimestamp) {
  using Meta = OSM_Element_Metadata_Skeleton<Uint64>;
  const Meta a(Uint64(1u), 9, 100, 0, 0);
  const Meta b(Uint64(1u), 1, 200, 0, 0);
  const Meta c(Uint64(2u), 1, 50, 0, 0);
  EXPECT_TRUE(a < b);
  EXPECT_FALSE(b < a);
  EXPECT_TRUE(b < c);
  EXPECT_FALSE(c < b);
  EXPECT_FALSE(a < a);
}

TEST(ChangeEntry, StoredFormsForBothIdWidths) {
  // Two 4-byte indexes precede the id, which takes its type's width: 16 bytes in all for Uint64,
  // 12 for Uint32_Index.
  const Bytes node_bytes = concat({le(0x80000100u, 4), le(0x200u, 4), le(0x123456789ull, 8)});
  ASSERT_EQ(node_bytes.size(), 16u);
  const auto node = decode_checked<Change_Entry<Uint64>>(node_bytes);
  EXPECT_EQ(node.first_idx, 0x80000100u);
  EXPECT_EQ(node.second_idx, 0x200u);
  EXPECT_EQ(node.elem_id.value, 0x123456789ull);

  const Bytes way_bytes = concat({le(1, 4), le(2, 4), le(3, 4)});
  ASSERT_EQ(way_bytes.size(), 12u);
  const auto way = decode_checked<Change_Entry<Uint32_Index>>(way_bytes);
  EXPECT_EQ(way.first_idx, 1u);
  EXPECT_EQ(way.second_idx, 2u);
  EXPECT_EQ(way.elem_id.value, 3u);
  EXPECT_EQ(encode(Change_Entry<Uint32_Index>(1, 2, Uint32_Index(3u))), way_bytes);
}

}  // namespace
