/*
 * Pins the stored byte layout, the ordering and the length limits of the tag index keys, the tag
 * object records and String_Object. Expected bytes are built with the record_bytes helpers: le
 * writes little-endian fields and concat joins parts. encode checks that the writer stays within
 * size_of, and decode_checked reads from an odd address and requires the bytes to encode back
 * unchanged. The cases fix Tag_Index_Local as two 2-byte lengths, three index bytes, then key and
 * value; Tag_Index_Global leaves out the index bytes.
 */
#include "storage/tag_records.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "storage/settings.h"
#include "storage/timestamp.h"
#include "tests/storage/record_bytes.h"

namespace {

using record_bytes::Bytes;
using record_bytes::concat;
using record_bytes::decode_checked;
using record_bytes::encode;
using record_bytes::le;
using record_bytes::Unaligned;

// Gives the raw bytes of a string, with no length prefix or terminator, for splicing into expected
// records.
Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Each case must encode to exactly its bytes and decode from them to an equal tag. The three index
// bytes are the index shifted right by 8, little-endian: 0x00ABCD00 gives CD AB 00. void_tag_value
// is stored like any value, as one 0xFF byte with length 1.
TEST(TagIndexLocal, StoredForms) {
  struct Case {
    Tag_Index_Local tag;
    Bytes stored;
  };
  const std::vector<Case> cases = {
      {Tag_Index_Local(0x00ABCD00u, "a", ""), {0x01, 0x00, 0x00, 0x00, 0xCD, 0xAB, 0x00, 0x61}},
      {Tag_Index_Local(0x7FFFFF00u, "highway", "primary"),
       concat({le(7, 2), le(7, 2), {0xFF, 0xFF, 0x7F}, text("highway"), text("primary")})},
      {Tag_Index_Local(0u, "", ""), {0, 0, 0, 0, 0, 0, 0}},
      {Tag_Index_Local(0x00001200u, "name", void_tag_value()),
       concat({le(4, 2), le(1, 2), {0x12, 0x00, 0x00}, text("name"), {0xFF}})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tag.key + "=" + c.tag.value);
    EXPECT_EQ(encode(c.tag), c.stored);
    EXPECT_EQ(decode_checked<Tag_Index_Local>(c.stored), c.tag);
  }
}

// Only bits 8 to 31 are stored, so 0x00ABCDEF comes back as 0x00ABCD00.
TEST(TagIndexLocal, LowByteOfIndexIsNotStored) {
  const Tag_Index_Local tag(0x00ABCDEFu, "k", "v");
  const Tag_Index_Local back(Unaligned(encode(tag)).data());
  EXPECT_EQ(back.index, 0x00ABCD00u);
}

// The order compares the index first, then the key, then the value. Strings compare as unsigned
// bytes, and a prefix sorts first. A tag is not less than an equal tag.
TEST(TagIndexLocal, OrdersByIndexThenKeyThenValue) {
  struct Case {
    Tag_Index_Local lhs, rhs;
    bool lhs_first;
  };
  const std::vector<Case> cases = {
      {{0x100u, "a", "x"}, {0x100u, "a", "y"}, true},
      {{0x100u, "a", "y"}, {0x100u, "a", "x"}, false},
      {{0x100u, "z", "z"}, {0x200u, "a", "a"}, true},
      {{0x200u, "a", "a"}, {0x100u, "z", "z"}, false},
      {{0x100u, "a", ""}, {0x100u, "a", "a"}, true},   // prefix first
      {{0x100u, "ab", ""}, {0x100u, "b", ""}, true},
      {{0x100u, "k", "\x7F"}, {0x100u, "k", "\x80"}, true},  // bytes unsigned
      {{0x100u, "k", "\xFF"}, {0x100u, "k", "a"}, false},
      // Index in the order of way indexes: low 31 bits first.
      {{0x80000100u, "z", ""}, {0x00000200u, "a", ""}, true},
      {{0x00000100u, "z", ""}, {0x80000100u, "a", ""}, true},
      {{0x100u, "a", "a"}, {0x100u, "a", "a"}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.lhs < c.rhs, c.lhs_first)
        << std::hex << c.lhs.index << " " << c.lhs.key << "=" << c.lhs.value << " < " << c.rhs.index
        << " " << c.rhs.key << "=" << c.rhs.value;
  }
}

// The order is key then value. A record with both lengths zero decodes to two empty strings.
TEST(TagIndexGlobal, StoredFormsAndOrder) {
  const Tag_Index_Global amenity_key(std::string("ame"), std::string("nityc"));
  // Lengths decide where key ends and value begins.
  const Bytes split = concat({le(3, 2), le(5, 2), text("ame"), text("nityc")});
  EXPECT_EQ(encode(amenity_key), split);
  EXPECT_EQ(decode_checked<Tag_Index_Global>(split), amenity_key);
  const Bytes empty = {0, 0, 0, 0};
  EXPECT_EQ(decode_checked<Tag_Index_Global>(empty), Tag_Index_Global("", ""));

  EXPECT_TRUE(Tag_Index_Global("a", "z") < Tag_Index_Global("b", "a"));
  EXPECT_TRUE(Tag_Index_Global("a", "a") < Tag_Index_Global("a", "b"));
  EXPECT_TRUE(Tag_Index_Global("a", "") < Tag_Index_Global("aa", ""));
  EXPECT_FALSE(Tag_Index_Global("a", "b") < Tag_Index_Global("a", "b"));
}

// Each length field is 2 bytes, so 0xFFFF is the longest string to_data accepts. A 0x10000-byte
// key or value must throw std::length_error.
TEST(TagIndexes, EncodersRefuseStringsLongerThanTheLengthField) {
  const std::string too_long(0x10000, 'x');
  const std::string longest(0xFFFF, 'x');
  struct Case {
    std::function<void(void*)> write;
    bool refused;
  };
  const std::vector<Case> cases = {
      {[&](void* d) { Tag_Index_Local(0, too_long, "").to_data(d); }, true},
      {[&](void* d) { Tag_Index_Local(0, "", too_long).to_data(d); }, true},
      {[&](void* d) { Tag_Index_Global(too_long, "").to_data(d); }, true},
      {[&](void* d) { Tag_Index_Global("", too_long).to_data(d); }, true},
      {[&](void* d) { String_Object(too_long).to_data(d); }, true},
      {[&](void* d) { Tag_Index_Local(0, longest, longest).to_data(d); }, false},
      {[&](void* d) { String_Object(longest).to_data(d); }, false},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    // The buffer is large enough for the longest accepted record: 4 length bytes, 3 index bytes
    // and 2 * 0xFFFF characters make 131077 bytes, within the 131088 allocated.
    Bytes buffer(2 * 0x10000 + 16);
    if (cases[i].refused)
      EXPECT_THROW(cases[i].write(buffer.data()), std::length_error) << i;
    else
      EXPECT_NO_THROW(cases[i].write(buffer.data())) << i;
  }
}

// Tag_Object_Global stores three index bytes and then the id at its own width: 8 bytes for Uint64
// (11 in all) and 4 for Uint32_Index (7 in all). The stored bytes are shifted up by 8, so 34 12 80
// decodes to 0x80123400. Attic appends a 5-byte little-endian timestamp.
TEST(TagObjectGlobal, StoredForms) {
  const Bytes node_bytes = concat({{0x34, 0x12, 0x80}, le(0x0000000123456789ull, 8)});
  const auto node = decode_checked<Tag_Object_Global<Uint64>>(node_bytes);
  EXPECT_EQ(node_bytes.size(), 11u);
  EXPECT_EQ(node.idx.value, 0x80123400u);
  EXPECT_EQ(node.id.value, 0x123456789ull);

  const Bytes way_bytes = concat({{0x01, 0x00, 0x00}, le(77, 4)});
  const auto way = decode_checked<Tag_Object_Global<Uint32_Index>>(way_bytes);
  EXPECT_EQ(way_bytes.size(), 7u);
  EXPECT_EQ(way.idx.value, 0x100u);
  EXPECT_EQ(way.id.value, 77u);
  EXPECT_EQ(encode(Tag_Object_Global<Uint32_Index>(Uint32_Index(0x100u), Uint32_Index(77u))),
            way_bytes);

  const Bytes attic_node = concat({node_bytes, le(0x0102030405ull, 5)});
  EXPECT_EQ(decode_checked<Attic<Tag_Object_Global<Uint64>>>(attic_node).timestamp,
            0x0102030405ull);
  EXPECT_EQ(attic_node.size(), 16u);
  const Bytes attic_way = concat({way_bytes, le(9, 5)});
  EXPECT_EQ(decode_checked<Attic<Tag_Object_Global<Uint32_Index>>>(attic_way).timestamp, 9u);
  EXPECT_EQ(attic_way.size(), 12u);
}

TEST(StringObject, StoredForms) {
  struct Case {
    std::string value;
    Bytes stored;
  };
  const std::vector<Case> cases = {
      {"", {0x00, 0x00}},
      {"outer", concat({le(5, 2), text("outer")})},
      {std::string("a\0b", 3), {0x03, 0x00, 'a', 0x00, 'b'}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(encode(String_Object(c.value)), c.stored);
    EXPECT_EQ(decode_checked<String_Object>(c.stored).value, c.value);
  }
}

// The void value is one 0xFF byte, not the empty string, and the same object is returned on every
// call.
TEST(VoidTagValue, IsTheSingleByteFF) {
  EXPECT_EQ(void_tag_value(), std::string(1, '\xFF'));
  EXPECT_NE(void_tag_value(), std::string());
  EXPECT_EQ(&void_tag_value(), &void_tag_value());
}

// These keys have no fixed maximum size, so each max_size_of throws Unsupported_Error naming
// itself.
TEST(IndexTypes, VariableSizeKeysHaveNoMaximumSize) {
  struct Case {
    std::function<uint32_t()> call;
    std::string text;
  };
  const std::vector<Case> cases = {
      {&Tag_Index_Local::max_size_of, "static uint32 Tag_Index_Local::max_size_of()"},
      {&Tag_Index_Global::max_size_of, "static uint32 Tag_Index_Global::max_size_of()"},
      {&Timestamp::max_size_of, "static uint32 Timestamp::max_size_of()"},
  };
  for (const auto& c : cases) {
    try {
      c.call();
      ADD_FAILURE() << "no error for " << c.text;
    } catch (const Unsupported_Error& e) {
      EXPECT_EQ(e.method, c.text);
    }
  }
}

}  // namespace
