/*
 * Checks calc_split_positions, which takes the byte sizes of consecutive groups and a block size
 * and returns the index of each group that opens a new block. It also checks calc_split_idxs,
 * which turns those positions into the indexes of the opening groups. Fixed tables pin exact
 * answers, including a balanced split where filling blocks in order would differ. A random sweep
 * checks only the properties the block writers depend on.
 */
#include "storage/block_split.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "storage/index_types.h"

namespace {

constexpr uint32_t kBlockSize = 1000;  // room for groups: 996 bytes
// A single group larger than this still gets a block of its own, so only blocks holding two or
// more non-empty groups are held to this bound.
constexpr uint64_t kCap = kBlockSize - 4;

std::string show(const std::vector<uint32_t>& sizes) {
  std::string out;
  for (uint32_t s : sizes) out += std::to_string(s) + " ";
  return out;
}

// Each expected list names the groups that open a new block. Five groups of 300 give {2}, so the
// blocks hold 600 and 900 bytes. For {100, 900, 100, 100}, 100 + 900 exceeds 996, so the blocks
// are 100, 900 and 200. A single group, even one of 5000 bytes, and an empty list need no split.
TEST(BlockSplit, WorkedResults) {
  struct Case {
    std::vector<uint32_t> sizes;
    std::vector<size_t> new_blocks;
  };
  const std::vector<Case> cases = {
      {{300, 300, 300, 300, 300}, {2}},  // 600 + 900, not the greedy 900 + 600
      {{100, 900, 100, 100}, {1, 2}},
      {{200, 2500, 200, 200}, {1, 2}},   // the oversized group stands alone
      {{500, 500, 500, 500, 500, 500, 500}, {1, 2, 3, 4, 5, 6}},
      {{10, 990, 10}, {1, 2}},
      {{996}, {}},
      {{997}, {}},
      {{}, {}},
      {{5000}, {}},
      {{996, 996}, {1}},
      {{498, 498}, {}},
      {{1, 996, 1}, {1, 2}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(calc_split_positions(c.sizes, kBlockSize), c.new_blocks) << show(c.sizes);
}

// An empty group stays with a neighbour that holds bytes. For {0, 2000, 100} the answer is {2}, so
// the empty group shares the oversized group's block instead of forming a block alone.
TEST(BlockSplit, EmptyGroupsNextToOversizedOnesNeverMakeEmptyOrOverfullBlocks) {
  struct Case {
    std::vector<uint32_t> sizes;
    std::vector<size_t> new_blocks;
  };
  const std::vector<Case> cases = {
      // Taken as they come, the first block would hold only the empty group.
      {{0, 2000, 100}, {2}},
      {{100, 0, 2000, 0, 100}, {2, 4}},
      {{2000, 0, 0, 2000}, {3}},
      {{0, 0, 2000}, {}},
      {{900, 0, 997, 0, 900}, {2, 4}},
      {{0, 0, 0}, {}},
      {{2000, 0}, {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(calc_split_positions(c.sizes, kBlockSize), c.new_blocks) << show(c.sizes);
}

TEST(BlockSplit, EmptyGroupsElsewhereDoNotChangeTheBlocks) {
  const std::vector<uint32_t> without = {300, 300, 300, 300, 300};
  const std::vector<uint32_t> with = {0, 300, 300, 0, 300, 300, 0, 300, 0};
  // Group 2 of the first list is group 4 of the second.
  EXPECT_EQ(calc_split_positions(without, kBlockSize), std::vector<size_t>{2});
  EXPECT_EQ(calc_split_positions(with, kBlockSize), std::vector<size_t>{4});
}

// The guarantees the block writers rely on, over random lists that mix
// empty, small, exactly-full and oversized groups.
TEST(BlockSplit, RandomListsKeepTheWritersGuarantees) {
  std::mt19937 random(20261214);
  const std::vector<uint32_t> kinds = {0, 0, 1, 50, 300, 498, 700, 995, 996, 997, 2500};
  for (int round = 0; round < 3000; ++round) {
    std::vector<uint32_t> sizes(random() % 40);
    for (auto& s : sizes) {
      s = kinds[random() % kinds.size()];
      // Small sizes get up to 6 extra bytes half the time, while 995, 996, 997 and 2500 stay exact
      // to probe the bound of 996.
      if (s != 0 && s < 990 && random() % 2) s += random() % 7;
    }
    const std::vector<size_t> split = calc_split_positions(sizes, kBlockSize);
    SCOPED_TRACE(show(sizes));

    // begins collects the first group of each block and ends with sizes.size() as a sentinel, so
    // block b spans begins[b] up to begins[b + 1].
    std::vector<size_t> begins = {0};
    for (size_t pos : split) {
      ASSERT_GT(pos, begins.back()) << "boundaries must rise and never be group 0";
      begins.push_back(pos);
    }
    begins.push_back(sizes.size());
    uint64_t total = 0;
    for (uint32_t s : sizes) total += s;
    for (size_t b = 0; b + 1 < begins.size(); ++b) {
      uint64_t bytes = 0;
      size_t groups = 0;
      for (size_t i = begins[b]; i < begins[b + 1]; ++i) {
        bytes += sizes[i];
        // Only non-empty groups count, so a block made only of zero-size groups fails the check
        // below.
        groups += sizes[i] != 0;
      }
      if (total > 0) {
        EXPECT_GT(groups, 0u) << "block " << b << " holds no group";
      }
      if (groups > 1) {
        EXPECT_LE(bytes, kCap) << "block " << b << " is overfull";
      }
      if (b > 0) {
        EXPECT_NE(sizes[begins[b]], 0u) << "block " << b << " begins with an empty group";
      }
    }
    // A list whose total fits in one block, the empty list included, must not be split at all.
    if (total <= kCap) {
      EXPECT_TRUE(split.empty()) << "split without need";
    }
  }
}

TEST(BlockSplit, IndexesOfTheBeginningGroupsAreAppended) {
  const std::set<Uint31_Index> indexes = {Uint31_Index(0x100u), Uint31_Index(0x80000100u),
                                          Uint31_Index(0x200u), Uint31_Index(0x300u)};
  std::vector<Uint31_Index> split = {Uint31_Index(7u)};
  // The positions {1, 2} select the second and third indexes in set order, which the expectations
  // require to be 0x80000100 and 0x200. The 7 already present stays first, so results are
  // appended.
  calc_split_idxs(split, {100, 900, 100, 100}, indexes.begin(), indexes.end(), kBlockSize);
  ASSERT_EQ(split.size(), 3u);
  EXPECT_EQ(split[0].value, 7u);
  EXPECT_EQ(split[1].value, 0x80000100u);
  EXPECT_EQ(split[2].value, 0x200u);
}

}  // namespace
