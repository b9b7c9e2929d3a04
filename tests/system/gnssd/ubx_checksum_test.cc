#include "system/gnssd/ubx_checksum.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

using gnssd::ubx_check_bytes;

// The check bytes as running sums, one byte a step.
std::pair<uint8_t, uint8_t> fletcher_one_by_one(const uint8_t* bytes, size_t n) {
  uint8_t a = 0, b = 0;
  for (size_t i = 0; i < n; ++i) {
    a = static_cast<uint8_t>(a + bytes[i]);
    b = static_cast<uint8_t>(b + a);
  }
  return {a, b};
}

std::vector<uint8_t> random_bytes(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> out(n);
  for (auto& byte : out) byte = static_cast<uint8_t>(rng());
  return out;
}

// Every length across the block boundaries, from every alignment of the
// start, on random bytes and on bytes that make the widest sums.
TEST(UbxCheckBytes, MatchesTheByteByByteSumsForEveryLengthAndAlignment) {
  const std::vector<std::vector<uint8_t>> inputs = {random_bytes(700, 3), std::vector<uint8_t>(700, 0xFF)};
  for (const auto& bytes : inputs) {
    for (size_t offset = 0; offset < 16; ++offset) {
      for (size_t n = 0; n + offset <= bytes.size(); ++n) {
        const auto expected = fletcher_one_by_one(bytes.data() + offset, n);
        const auto got = ubx_check_bytes(bytes.data() + offset, n);
        ASSERT_EQ(got.a, expected.first) << "offset " << offset << " length " << n;
        ASSERT_EQ(got.b, expected.second) << "offset " << offset << " length " << n;
      }
    }
  }
}

// The longest frame: sums that overflow 32 bits on the way must still give
// the right bytes.
TEST(UbxCheckBytes, LongestFrameOfFullBytes) {
  for (const auto& bytes : {std::vector<uint8_t>(65535 + 4, 0xFF), random_bytes(65535 + 4, 9)}) {
    const auto expected = fletcher_one_by_one(bytes.data(), bytes.size());
    const auto got = ubx_check_bytes(bytes.data(), bytes.size());
    EXPECT_EQ(got.a, expected.first);
    EXPECT_EQ(got.b, expected.second);
  }
}

}  // namespace
