/*
 * Checks the fixed-width index types and the coordinate encoding against literal stored bytes and
 * literal orders. Each value type is read through decode_unaligned and written through encode,
 * which pin its little-endian stored form and its size_of. Uint31_Index must order by its low 31
 * bits before its top bit, unlike Uint32_Index. Quad_Coord tests trace latitude and longitude
 * through ilat, ulon and the bit interleaving, and compare the fast interleave and compact with
 * one-bit-at-a-time references over a fixed pseudo-random sample.
 */
#include "storage/index_types.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// Decodes from an odd offset so that misaligned loads would show up.
template <typename T>
T decode_unaligned(const Bytes& stored) {
  // The buffer is one byte longer than the stored form and the copy starts at index 1, so the
  // constructor reads from one byte past the start of the vector's storage.
  Bytes buffer(stored.size() + 1);
  std::copy(stored.begin(), stored.end(), buffer.begin() + 1);
  return T(buffer.data() + 1);
}

template <typename T>
Bytes encode(const T& value) {
  // One 0xEE guard byte sits on each side of the writer's area: for a 4-byte type the buffer is 6
  // bytes, the writer fills bytes 1 to 4, and byte 5 must still read 0xEE. Only the trailing guard
  // is checked.
  Bytes out(T::size_of() + 2, 0xEE);
  value.to_data(out.data() + 1);
  EXPECT_EQ(out.back(), 0xEE) << "index writer ran past its size";
  return Bytes(out.begin() + 1, out.begin() + 1 + T::size_of());
}

TEST(IndexValues, StoredFormsRoundTrip) {
  struct Case {
    uint64_t value;
    Bytes stored;
  };
  // The stored form is little-endian: 0x12345678 is stored as 78 56 34 12. The top-bit case checks
  // that Uint31_Index stores all 32 bits just as Uint32_Index does.
  const std::vector<Case> four_byte = {
      {0x00000000u, {0x00, 0x00, 0x00, 0x00}},
      {0x12345678u, {0x78, 0x56, 0x34, 0x12}},
      {0x80000010u, {0x10, 0x00, 0x00, 0x80}},
      {0xFFFFFFFFu, {0xFF, 0xFF, 0xFF, 0xFF}},
  };
  for (const auto& c : four_byte) {
    const auto v = static_cast<uint32_t>(c.value);
    EXPECT_EQ(decode_unaligned<Uint32_Index>(c.stored).value, v);
    EXPECT_EQ(decode_unaligned<Uint31_Index>(c.stored).value, v);
    EXPECT_EQ(encode(Uint32_Index(v)), c.stored);
    EXPECT_EQ(encode(Uint31_Index(v)), c.stored);
  }
  const std::vector<Case> eight_byte = {
      {0x0000000000000001ull, {0x01, 0, 0, 0, 0, 0, 0, 0}},
      {0x0102030405060708ull, {0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01}},
      {0xFFFFFFFFFFFFFFFFull, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
  };
  for (const auto& c : eight_byte) {
    EXPECT_EQ(decode_unaligned<Uint64>(c.stored).value, c.value);
    EXPECT_EQ(encode(Uint64(c.value)), c.stored);
  }
  // Passing nullptr relies on these widths being fixed, so the pointer is never read.
  EXPECT_EQ(Uint32_Index::size_of(nullptr), 4u);
  EXPECT_EQ(Uint31_Index::size_of(nullptr), 4u);
  EXPECT_EQ(Uint64::size_of(nullptr), 8u);
}

// Low 31 bits are compared first and the top bit only breaks ties, clear before set: 0x80000010 <
// 0x00000011 because 0x10 < 0x11, and 0x00000010 < 0x80000010 because the low bits tie. Equal
// values are not less than each other.
TEST(Uint31Index, OrdersByLow31BitsFirst) {
  struct Case {
    uint32_t lhs;
    uint32_t rhs;
    bool lhs_first;
  };
  const std::vector<Case> cases = {
      {0x80000010u, 0x00000011u, true},
      {0x00000011u, 0x80000010u, false},
      {0x00000010u, 0x80000010u, true},
      {0x80000010u, 0x00000010u, false},
      {0x80000010u, 0x80000010u, false},
      {0xFFFFFFFFu, 0x7FFFFFFFu, false},
      {0x7FFFFFFFu, 0xFFFFFFFFu, true},
      {0x80000001u, 0x00000002u, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Uint31_Index(c.lhs) < Uint31_Index(c.rhs), c.lhs_first)
        << std::hex << c.lhs << " < " << c.rhs;
  }
  // Plain order for the node index, where the top bit counts as usual.
  EXPECT_TRUE(Uint32_Index(0x00000011u) < Uint32_Index(0x80000010u));
}

// Sorting thus puts each clear-top-bit value directly before its set-top-bit twin, and orders the
// pairs by their low bits.
TEST(Uint31Index, SortedSequenceInterleavesCompoundIndexes) {
  std::vector<Uint31_Index> values = {Uint31_Index(0x80000200u), Uint31_Index(0x00000300u),
                                      Uint31_Index(0x00000200u), Uint31_Index(0x80000100u),
                                      Uint31_Index(0x00000100u)};
  std::sort(values.begin(), values.end());
  const std::vector<uint32_t> expected = {0x00000100u, 0x80000100u, 0x00000200u, 0x80000200u,
                                          0x00000300u};
  ASSERT_EQ(values.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(values[i].value, expected[i]);
}

// ilat adds 91 degrees and scales by 1e7, so -90 gives 10000000; ilon scales by 1e7 into a signed
// value; ulon is ilon offset by 0x80000000, so -180 gives 0x80000000 - 1800000000 = 0x14B62E00.
TEST(QuadCoord, EncodesKnownPositions) {
  struct Case {
    double lat;
    double lon;
    uint32_t ilat;
    int32_t ilon;
    uint32_t ulon;
  };
  const std::vector<Case> cases = {
      {0.0, 0.0, 910000000u, 0, 0x80000000u},
      {0.0, -180.0, 910000000u, -1800000000, 0x14B62E00u},
      {0.0, 180.0, 910000000u, 1800000000, 0xEB49D200u},
      {-90.0, -0.0000001, 10000000u, -1, 0x7FFFFFFFu},
      {90.0, 0.0000001, 1810000000u, 1, 0x80000001u},
      {51.5, -0.12345675, 1425000000u, -1234568, 0x80000000u - 1234568u},
      {-33.8688197, 151.2092955, 571311803u, 1512092955, 0x80000000u + 1512092955u},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ilat(c.lat), c.ilat) << c.lat;
    EXPECT_EQ(ilon(c.lon), c.ilon) << c.lon;
    EXPECT_EQ(ulon(c.lon), c.ulon) << c.lon;
    const Quad_Coord coord = encode_coord(c.lat, c.lon);
    EXPECT_EQ(decode_ilat(coord), c.ilat);
    EXPECT_EQ(decode_ulon(coord), c.ulon);
    EXPECT_EQ(tile_index(c.lat, c.lon), coord.upper_word);
    // Decoding yields the grid value, within half of the 1e-7 degree step; the tolerance is that
    // half step plus a small margin.
    EXPECT_NEAR(decode_lat(coord), c.lat, 0.51e-7);
    EXPECT_NEAR(decode_lon(coord), c.lon, 0.51e-7);
  }
}

// At the origin ilat is 910000000 and ulon 0x80000000. The stored form is the upper word first,
// each word little-endian: A2 0A 28 4A reads as 0x4A280AA2.
TEST(QuadCoord, OriginInterleavesToKnownWords) {
  const Quad_Coord coord = encode_coord(0.0, 0.0);
  EXPECT_EQ(coord.upper_word, 0x4A280AA2u);
  EXPECT_EQ(coord.lower_word, 0x2AAA8000u);
  EXPECT_EQ(decode_lat(coord), 0.0);
  EXPECT_EQ(decode_lon(coord), 0.0);
  const Bytes stored = {0xA2, 0x0A, 0x28, 0x4A, 0x00, 0x80, 0xAA, 0x2A};
  EXPECT_EQ(encode(coord), stored);
  EXPECT_EQ(decode_unaligned<Quad_Coord>(stored), coord);
}

TEST(QuadCoord, InterleavingPlacesLatitudeOnOddBits) {
  // Only the latitude's lowest bit set lands on bit 1 of the lower word.
  EXPECT_EQ(encode_coord(1u, 0u), Quad_Coord(0u, 0x2u));
  EXPECT_EQ(encode_coord(0u, 1u), Quad_Coord(0u, 0x1u));
  // Bits 16 to 31 of each input go to the upper word, so latitude bit 16 lands on bit 1 there;
  // likewise bit 31 of both inputs fills bits 31 and 30 below.
  EXPECT_EQ(encode_coord(0x10000u, 0u), Quad_Coord(0x2u, 0u));
  EXPECT_EQ(encode_coord(0x80000000u, 0x80000000u), Quad_Coord(0xC0000000u, 0u));
  EXPECT_EQ(encode_coord(0xFFFFFFFFu, 0u), Quad_Coord(0xAAAAAAAAu, 0xAAAAAAAAu));
}

// The interleaving done one bit at a time, as plainly as it can be said;
// the stored coordinates were written with exactly this bit order.
uint32_t interleave_bit_by_bit(uint32_t a, uint32_t b) {
  // Bit k of a goes to bit 2k+1 and bit k of b to bit 2k for k up to 15, so higher input bits are
  // dropped; a = 1, b = 0 gives 2.
  uint32_t result = 0;
  for (unsigned k = 0; k < 16; ++k) {
    result |= ((a >> k) & 1u) << (2 * k + 1);
    result |= ((b >> k) & 1u) << (2 * k);
  }
  return result;
}

// Gathers bits shift, shift+2, up to shift+30 into bits 0 to 15: shift 1 recovers the first
// interleaved input, shift 0 the second.
uint32_t compact_bit_by_bit(uint32_t word, unsigned shift) {
  uint32_t result = 0;
  for (unsigned k = 0; k < 16; ++k) result |= ((word >> (2 * k + shift)) & 1u) << k;
  return result;
}

// A single set bit and a single cleared bit at each of the 32 positions check every position
// alone; the xorshift values check mixed words.
TEST(QuadCoord, InterleavingMatchesBitByBitReference) {
  using tessel::coord_detail::compact;
  using tessel::coord_detail::interleave;
  std::vector<uint32_t> words = {0x00000000u, 0xFFFFFFFFu, 0x0000FFFFu, 0xFFFF0000u,
                                 0x55555555u, 0xAAAAAAAAu, 0x00000001u, 0x80000000u,
                                 0x00008000u, 0x00010000u, 0x7FFFFFFFu, 0x80000001u,
                                 0x0F0F0F0Fu, 0xF0F0F0F0u, 0x00FF00FFu, 0xFF00FF00u,
                                 0x33333333u, 0xCCCCCCCCu, 0x12345678u, 0x4A280AA2u};
  for (unsigned bit = 0; bit < 32; ++bit) {
    words.push_back(1u << bit);
    words.push_back(~(1u << bit));
  }
  uint32_t state = 0x9E3779B9u;  // xorshift: a fixed sample, the same on every run
  for (int i = 0; i < 20000; ++i) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    words.push_back(state);
  }
  for (const uint32_t word : words) {
    EXPECT_EQ(compact(word, 0), compact_bit_by_bit(word, 0)) << std::hex << word;
    EXPECT_EQ(compact(word, 1), compact_bit_by_bit(word, 1)) << std::hex << word;
    // Both halves of the word as the two inputs, and the word itself, whose
    // bits above 15 are to be ignored.
    const uint32_t high = word >> 16;
    const uint32_t low = word & 0xFFFFu;
    EXPECT_EQ(interleave(high, low), interleave_bit_by_bit(high, low)) << std::hex << word;
    EXPECT_EQ(interleave(word, ~word), interleave_bit_by_bit(word, ~word)) << std::hex << word;
    // Pairing word with ~word makes latitude and longitude differ in every bit, so mixing up odd
    // and even positions would change both decoded values.
    const Quad_Coord coord = encode_coord(word, ~word);
    EXPECT_EQ(decode_ilat(coord), word) << std::hex << word;
    EXPECT_EQ(decode_ulon(coord), ~word) << std::hex << word;
  }
}

TEST(QuadCoord, UlonOrdersLikeLongitude) {
  const std::vector<double> ascending = {-180.0, -90.5, -0.0000001, 0.0, 0.0000001, 45.0, 180.0};
  for (size_t i = 0; i + 1 < ascending.size(); ++i)
    EXPECT_LT(ulon(ascending[i]), ulon(ascending[i + 1])) << ascending[i];
  for (double lon : ascending) EXPECT_EQ(ulon(lon) >= 0x80000000u, lon >= 0.0) << lon;
}

// Inputs far outside the range clamp to the ends of each result type instead of wrapping, and NaN
// maps to 0.
TEST(QuadCoord, OutOfRangeInputSaturatesInsteadOfOverflowing) {
  EXPECT_EQ(ilat(1e12), 0xFFFFFFFFu);
  EXPECT_EQ(ilat(-1e12), 0u);
  EXPECT_EQ(ilon(1e12), INT32_MAX);
  EXPECT_EQ(ilon(-1e12), INT32_MIN);
  EXPECT_EQ(ilat(std::nan("")), 0u);
  EXPECT_EQ(ilon(std::nan("")), 0);
}

}  // namespace
