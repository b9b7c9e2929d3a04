// Discrete reading (a list of indexes) and range reading (half-open index
// ranges) over the same five-block file: B1 holds 0x10 and 0x20, B2 0x30
// and 0x40, B3 and B4 a segment run of 0x50, B5 0x60.

#include "storage/block_backend.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "storage/index_types.h"
#include "storage/settings.h"
#include "tests/storage/block_database.h"
#include "tests/storage/temp_dir.h"

namespace {

using block_database::Block_Builder;
using block_database::Bytes;
using block_database::Stored_Block;
using block_database::u32;

using Pairs = std::vector<std::pair<uint32_t, uint32_t>>;
using Ranges = std::set<std::pair<Uint32_Index, Uint32_Index>>;
using Set_Backend = Block_Backend<Uint32_Index, Uint32_Index>;
using Vector_Backend =
    Block_Backend<Uint32_Index, Uint32_Index, std::vector<Uint32_Index>::const_iterator>;
using Range_Backend = Block_Backend<Uint32_Index, Uint32_Index, Ranges::const_iterator>;

// Builds one block from (index, values) groups, encoding each value as a four-byte record.
Stored_Block block(std::initializer_list<std::pair<uint32_t, std::vector<uint32_t>>> groups) {
  Block_Builder builder;
  for (const auto& group : groups) {
    std::vector<Bytes> objects;
    for (uint32_t value : group.second)
      objects.push_back(u32(value));
    builder.group(u32(group.first), objects);
  }
  return {builder.bytes()};
}

class Five_Blocks : public ::testing::Test {
 protected:
  void SetUp() override {
    // 16-byte pages, four to a block. Each vector below is one block, and B3 and B4 both hold only
    // 0x50.
    block_database::write_block_file(
        dir.dir(), "nodes", 4, 2,
        {block({{0x10, {1}}, {0x20, {2, 3}}}), block({{0x30, {4}}, {0x40, {5}}}),
         block({{0x50, {6, 7}}}), block({{0x50, {8}}}), block({{0x60, {9}}})});
    // One index is shared by every backend a test builds.
    index = std::make_unique<File_Blocks_Index<Uint32_Index>>(*osm_base_settings().NODES, false,
                                                              false, dir.dir(), "", -1);
  }

  // (index, record) from `it` up to `end`.
  template <typename Reader, typename End>
  static Pairs collect(Reader it, const End& end) {
    Pairs seen;
    for (; it != end; ++it)
      seen.emplace_back(it.index().value, it.object().value);
    return seen;
  }

  Temp_Dir dir;
  std::unique_ptr<File_Blocks_Index<Uint32_Index>> index;
};

// blocks_read is the rise in global_read_counter while one reader runs.
struct Discrete_Case {
  const char* name;
  std::vector<uint32_t> request;
  Pairs expected;
  uint32_t blocks_read;
};

class Discrete_Cases : public Five_Blocks, public ::testing::WithParamInterface<Discrete_Case> {};

// The same request from a set and from a sorted vector must give the same records for the same
// number of block reads.
TEST_P(Discrete_Cases, from_a_set_and_from_a_sorted_vector) {
  const Discrete_Case& c = GetParam();
  std::vector<Uint32_Index> request;
  for (uint32_t value : c.request)
    request.emplace_back(value);
  const std::set<Uint32_Index> request_set(request.begin(), request.end());

  {
    Set_Backend backend(index.get());
    // The counter is global, so only its rise across the reading is compared.
    const uint32_t before = global_read_counter();
    EXPECT_EQ(collect(backend.begin_discrete(request_set.begin(), request_set.end()),
                      backend.end_discrete()),
              c.expected);
    EXPECT_EQ(global_read_counter() - before, c.blocks_read);
  }
  {
    Vector_Backend backend(index.get());
    const uint32_t before = global_read_counter();
    EXPECT_EQ(collect(backend.begin_discrete(request.cbegin(), request.cend()),
                      backend.end_discrete()),
              c.expected);
    EXPECT_EQ(global_read_counter() - before, c.blocks_read);
  }
}

// Worked example: 0x20 reads B1. 0x35 reads B2, since it lies between B2's first index 0x30 and
// B3's 0x50. 0x50 reads B3 and B4, for four reads, and B5 is never read. 0x58 reads nothing,
// because a segment run holds one index only and B5 starts at 0x60. An index below the first block
// or above the last still costs one read.
INSTANTIATE_TEST_SUITE_P(
    Requests, Discrete_Cases,
    ::testing::Values(
        Discrete_Case{"worked_example", {0x20, 0x35, 0x50}, {{0x20, 2}, {0x20, 3}, {0x50, 6}, {0x50, 7}, {0x50, 8}}, 4},
        Discrete_Case{"empty_request", {}, {}, 0},
        Discrete_Case{"groups_apart_in_one_block_and_the_next", {0x10, 0x30}, {{0x10, 1}, {0x30, 4}}, 2},
        Discrete_Case{"request_used_up_inside_a_block", {0x10}, {{0x10, 1}}, 1},
        Discrete_Case{"absent_below_the_first_block", {0x05}, {}, 1},
        Discrete_Case{"absent_above_the_last_block", {0x70}, {}, 1},
        Discrete_Case{"absent_next_to_a_segment_run", {0x58}, {}, 0},
        Discrete_Case{"segment_run", {0x50}, {{0x50, 6}, {0x50, 7}, {0x50, 8}}, 2},
        Discrete_Case{"last_group_of_the_file", {0x60}, {{0x60, 9}}, 1}),
    [](const ::testing::TestParamInfo<Discrete_Case>& info) { return std::string(info.param.name); });

// A null resume starts at the first range, and a blocks_read of -1 skips the read count.
struct Range_Case {
  const char* name;
  std::vector<std::pair<uint32_t, uint32_t>> ranges;
  const uint32_t* resume;
  Pairs expected;
  int blocks_read;  // -1: not checked
};

const uint32_t resume_at_0x40 = 0x40;
const uint32_t resume_above_all = 0x99;

class Range_Cases : public Five_Blocks, public ::testing::WithParamInterface<Range_Case> {};

TEST_P(Range_Cases, yield_each_group_in_a_range_once) {
  const Range_Case& c = GetParam();
  Ranges ranges;
  for (const auto& range : c.ranges)
    ranges.emplace(Uint32_Index(range.first), Uint32_Index(range.second));
  Range_Backend backend(index.get());
  const uint32_t before = global_read_counter();
  // The third argument makes the reader start at that index instead of at the first range's start.
  const Pairs seen =
      c.resume ? collect(backend.begin_range(ranges.begin(), ranges.end(), Uint32_Index(*c.resume)),
                         backend.end_range())
               : collect(backend.begin_range(ranges.begin(), ranges.end()), backend.end_range());
  EXPECT_EQ(seen, c.expected);
  if (c.blocks_read >= 0) {
    EXPECT_EQ(global_read_counter() - before, uint32_t(c.blocks_read));
  }
}

// [0x18, 0x41) covers 0x20, 0x30 and 0x40, so it reads B1 and B2 only. Split into touching ranges,
// it still reads each block once. [0x30, 0x40) stops before 0x40 and reads only B2. The whole file
// reads all five blocks.
INSTANTIATE_TEST_SUITE_P(
    Requests, Range_Cases,
    ::testing::Values(
        Range_Case{"worked_example", {{0x18, 0x41}}, nullptr, {{0x20, 2}, {0x20, 3}, {0x30, 4}, {0x40, 5}}, 2},
        Range_Case{"touching_ranges_read_as_their_union", {{0x18, 0x30}, {0x30, 0x41}}, nullptr,
                   {{0x20, 2}, {0x20, 3}, {0x30, 4}, {0x40, 5}}, 2},
        Range_Case{"no_ranges", {}, nullptr, {}, 0},
        Range_Case{"empty_range", {{0x40, 0x40}}, nullptr, {}, -1},
        Range_Case{"inverted_range", {{0x41, 0x18}}, nullptr, {}, -1},
        Range_Case{"upper_bound_excluded", {{0x30, 0x40}}, nullptr, {{0x30, 4}}, 1},
        Range_Case{"segment_run", {{0x50, 0x51}}, nullptr, {{0x50, 6}, {0x50, 7}, {0x50, 8}}, 2},
        Range_Case{"whole_file", {{0, 0xFF}}, nullptr,
                   {{0x10, 1}, {0x20, 2}, {0x20, 3}, {0x30, 4}, {0x40, 5}, {0x50, 6}, {0x50, 7}, {0x50, 8}, {0x60, 9}}, 5},
        Range_Case{"resume_at_a_group_index", {{0x10, 0x61}}, &resume_at_0x40,
                   {{0x40, 5}, {0x50, 6}, {0x50, 7}, {0x50, 8}, {0x60, 9}}, -1},
        Range_Case{"resume_past_every_group", {{0x10, 0x61}}, &resume_above_all, {}, -1},
        Range_Case{"resume_skips_ranges_below_it", {{0x10, 0x21}, {0x40, 0x41}}, &resume_at_0x40,
                   {{0x40, 5}}, -1}),
    [](const ::testing::TestParamInfo<Range_Case>& info) { return std::string(info.param.name); });

// From (0x20, 2), the copy steps to (0x20, 3), then to (0x60, 9), then to the end, while the
// original stays on its first record.
TEST_F(Five_Blocks, ended_readers_equal_their_end_markers_and_copies_stay_independent) {
  Set_Backend backend(index.get());
  const std::set<Uint32_Index> request{Uint32_Index(0x20), Uint32_Index(0x60)};
  auto it = backend.begin_discrete(request.begin(), request.end());
  auto copy = it;
  ++copy;
  ++copy;
  EXPECT_EQ(copy.index().value, 0x60u);
  EXPECT_EQ(it.object().value, 2u);
  ++copy;
  EXPECT_TRUE(copy == backend.end_discrete());
  EXPECT_FALSE(it == backend.end_discrete());
}

// Compound indexes (top bit set) sort right after the tile index with the
// same low bits.
TEST(Uint31_Requests, ranges_take_compound_indexes_and_discrete_requests_do_not) {
  Temp_Dir dir;
  const uint32_t top = 0x80000000u;
  Block_Builder builder;
  uint32_t record = 1;
  // The groups are written in Uint31 order, each compound index right after its plain twin, with
  // records 1 to 7.
  for (uint32_t index : {255u, 256u, top + 256, 511u, top + 511, 512u, top + 512})
    builder.group(u32(index), {u32(record++)});
  // 8 and 0 give one 256-byte page per block, so all seven groups fit in a single block.
  block_database::write_block_file(dir.dir(), "ways", 8, 0, {{builder.bytes()}});
  File_Blocks_Index<Uint31_Index> index(*osm_base_settings().WAYS, false, false, dir.dir(), "",
                                        -1);

  using Ranges31 = std::set<std::pair<Uint31_Index, Uint31_Index>>;
  Block_Backend<Uint31_Index, Uint32_Index, Ranges31::const_iterator> ranged(&index);
  // The compound indexes top + 256 and top + 511 sort below 512, so [256, 512) takes them. 255
  // falls below and 512 lies at the excluded end.
  const Ranges31 ranges{{Uint31_Index(256u), Uint31_Index(512u)}};
  std::vector<uint32_t> seen;
  for (auto it = ranged.begin_range(ranges.begin(), ranges.end()); it != ranged.end_range(); ++it)
    seen.push_back(it.index().value);
  EXPECT_EQ(seen, (std::vector<uint32_t>{256, top + 256, 511, top + 511}));

  Block_Backend<Uint31_Index, Uint32_Index> discrete(&index);
  // A discrete request matches the whole value, top bit included, so top + 256 is not returned for
  // 256.
  const std::set<Uint31_Index> request{Uint31_Index(256u)};
  seen.clear();
  for (auto it = discrete.begin_discrete(request.begin(), request.end());
       it != discrete.end_discrete(); ++it)
    seen.push_back(it.index().value);
  EXPECT_EQ(seen, (std::vector<uint32_t>{256}));
}

TEST(Selective_Reading, damaged_group_ends_are_refused_while_skipping) {
  Temp_Dir dir;
  // The group 0x10 is skipped by its group end, which points back into it.
  block_database::write_block_file(
      dir.dir(), "nodes", 6, 0,
      {{Block_Builder().group(u32(0x10), {u32(1)}).group(u32(0x20), {u32(2)}).poke32(4, 8).bytes()}});
  File_Blocks_Index<Uint32_Index> index(*osm_base_settings().NODES, false, false, dir.dir(), "",
                                        -1);
  Set_Backend backend(&index);
  const std::set<Uint32_Index> request{Uint32_Index(0x20)};
  try {
    // Reaching 0x20 means following the damaged end of 0x10, so begin_discrete itself must throw.
    auto it = backend.begin_discrete(request.begin(), request.end());
    FAIL() << "damaged block accepted";
  } catch (const File_Error& error) {
    EXPECT_EQ(error.origin, origin::backend_bad_layout);
  }
}

}  // namespace
