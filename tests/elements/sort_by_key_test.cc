// The radix sort by key orders as the standard library's stable sort does:
// by key, equal keys in the order they came, short and long lists alike,
// keys that differ in any byte.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "elements/sort_by_key.h"

namespace {

using Entry = std::pair<uint64_t, uint32_t>;  // key, place it came in

std::vector<Entry> entries(size_t count, uint64_t key_mask, uint32_t seed) {
  std::mt19937_64 random(seed);
  std::vector<Entry> result;
  for (uint32_t i = 0; i < count; ++i) result.emplace_back(random() & key_mask, i);
  return result;
}

TEST(Stable_Sort_By_Key, OrdersAsTheStandardStableSort) {
  const struct {
    size_t count;
    uint64_t key_mask;
  } cases[] = {
      {0, ~0ull},
      {1, ~0ull},
      {100, 0xff},                        // below the radix length
      {RADIX_SORT_FROM, 0x3},             // many equal keys
      {50000, 0xffffffull},               // ids of one town: high bytes shared
      {50000, ~0ull},                     // every byte differs
      {50000, 0xff00000000000000ull},     // only the top byte differs
      {30000, 0},                         // all keys equal
  };
  for (const auto& c : cases) {
    std::vector<Entry> sorted = entries(c.count, c.key_mask, uint32_t(c.count));
    std::vector<Entry> expected = sorted;
    std::stable_sort(expected.begin(), expected.end(),
                     [](const Entry& a, const Entry& b) { return a.first < b.first; });
    stable_sort_by_key(sorted, [](const Entry& entry) { return entry.first; });
    EXPECT_EQ(sorted, expected) << c.count << " keys under " << std::hex << c.key_mask;
  }
}

}  // namespace
