/*
 * Checks the flat reader of Block_Backend, which walks every record of a block file from
 * begin_flat() to end_flat() as (index, object) pairs. Each test writes a block file through the
 * block_database helpers, or through a grouped update, then opens a File_Blocks_Index over the
 * directory and hands it to a backend. A worked example checks the exact bytes of a written block
 * and reads them back. Parameterized layouts check the records yielded in order and, for damaged
 * blocks, the File_Error raised and what was read before it. Further tests cover lazy decoding per
 * position, independent reader copies and compound Uint31 indexes.
 */
#include "storage/block_backend.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "storage/element_records.h"
#include "storage/index_types.h"
#include "storage/settings.h"
#include "tests/storage/block_database.h"
#include "tests/storage/temp_dir.h"

namespace {

using block_database::Block_Builder;
using block_database::Bytes;
using block_database::Stored_Block;
using block_database::u32;

// A 4-byte record that counts how often it is decoded.
struct Counted_Record {
  // Counts constructions across all instances; a test resets it to zero before the reads it
  // counts.
  static int decodes;
  uint32_t value;
  // Each construction decodes one little-endian value and bumps the counter, so the counter equals
  // the number of decodes.
  explicit Counted_Record(const void* data) : value(tessel::le::load32(data)) { ++decodes; }
  // The size is always 4 whatever the bytes say, so a group of n records spans 4n bytes.
  static uint32_t size_of(const void*) { return 4; }
};
int Counted_Record::decodes = 0;

using Nodes_Index = File_Blocks_Index<Uint32_Index>;
using Pairs = std::vector<std::pair<uint32_t, uint32_t>>;

// Encodes each value as a four-byte record, keeping the given order.
std::vector<Bytes> records(std::initializer_list<uint32_t> values) {
  std::vector<Bytes> result;
  for (uint32_t value : values)
    result.push_back(u32(value));
  return result;
}

// Builds one stored block whose groups appear in the order given, each holding its encoded index
// and then its records.
Stored_Block block(std::initializer_list<std::pair<uint32_t, std::vector<Bytes>>> groups) {
  Block_Builder builder;
  for (const auto& group : groups)
    builder.group(u32(group.first), group.second);
  return {builder.bytes()};
}

class Flat_Reading : public ::testing::Test {
 protected:
  // Blocks of 64 bytes in pages of 16.
  void write(const std::vector<Stored_Block>& blocks) {
    // Per the note above, the 4 and 2 give 16-byte pages and four pages to a block.
    block_database::write_block_file(dir.dir(), "nodes", 4, 2, blocks);
  }
  std::unique_ptr<Nodes_Index> open_index() {
    // A fresh index is opened on each call, so the file must already be written when this runs.
    return std::make_unique<Nodes_Index>(*osm_base_settings().NODES, false, false, dir.dir(), "",
                                         -1);
  }

  Temp_Dir dir;
};

// A grouped update writes one block, whose fields are then checked at fixed byte offsets and read
// back flat.
TEST_F(Flat_Reading, worked_example_of_a_56_byte_block_written_and_read) {
  // Pages of 64 bytes, one page to a block, in line with the 16-byte pages the fixture gets from 4
  // and 2.
  block_database::write_empty_block_file(dir.dir(), "nodes", 6, 0, 0);
  // Unlike the readers' indexes, this one is opened with true as its first flag, for the update
  // below to write through.
  Nodes_Index index(*osm_base_settings().NODES, true, false, dir.dir(), "", -1);
  Block_Backend<Uint32_Index, Node_Skeleton> backend(&index);
  // Each Node_Skeleton record takes 12 bytes: an 8-byte id, then the 4-byte value.
  std::map<Uint32_Index, std::set<Node_Skeleton>> to_insert{
      {Uint32_Index(0x1234), {Node_Skeleton(Uint64(7), 0xA1), Node_Skeleton(Uint64(9), 0xA2)}},
      {Uint32_Index(0x1240), {Node_Skeleton(Uint64(8), 0xA3)}}};
  Empty_Update_Logger<Uint32_Index, Node_Skeleton> logger;
  backend.update({}, to_insert, logger);

  const Bytes data = read_file(dir.file("nodes.bin"));
  ASSERT_GE(data.size(), 56u);
  struct Field {
    unsigned offset, width;
    uint64_t value;
  };
  // The block opens with its used size, 56. Group one's header holds its end, 36, and its index.
  // Its two records follow at 12 and 24: 4 + 4 + 4 + 2 * 12 = 36. Group two starts at 36 with end
  // 56 and index 0x1240, and its one record fills 44 to 56.
  const Field fields[] = {{0, 4, 56},     {4, 4, 36},  {8, 4, 0x1234}, {12, 8, 7},
                          {20, 4, 0xA1},  {24, 8, 9},  {32, 4, 0xA2},  {36, 4, 56},
                          {40, 4, 0x1240}, {44, 8, 8}, {52, 4, 0xA3}};
  for (const Field& field : fields)
    EXPECT_EQ(tessel::le::load(data.data() + field.offset, field.width), field.value)
        << "offset " << field.offset;

  // get_pos is the record's byte offset inside its block, so it matches the record offsets checked
  // above.
  std::vector<std::pair<uint32_t, uint32_t>> seen;  // (pos, index)
  std::vector<uint64_t> ids;
  for (auto it = backend.begin_flat(); it != backend.end_flat(); ++it) {
    seen.emplace_back(it.get_pos(), it.index().value);
    ids.push_back(it.object().id.value);
  }
  EXPECT_EQ(seen, (Pairs{{12, 0x1234}, {24, 0x1234}, {44, 0x1240}}));
  EXPECT_EQ(ids, (std::vector<uint64_t>{7, 9, 8}));
}

// A null error_origin means reading must reach the end. Otherwise the reader must throw, and
// expected holds what came out before the throw. error_number is a block's first page, per the
// note at the instantiation.
struct Flat_Case {
  const char* name;
  std::vector<Stored_Block> blocks;
  Pairs expected;  // (index, record) in reading order
  const char* error_origin;
  uint32_t error_number;
};

class Flat_Cases : public Flat_Reading, public ::testing::WithParamInterface<Flat_Case> {};

// Whether the reader ends or throws, the pairs gathered so far are compared. So a damaged block
// must not hide the good groups that come before it.
TEST_P(Flat_Cases, yield_the_records_in_order_or_refuse_the_block) {
  const Flat_Case& c = GetParam();
  write(c.blocks);
  auto index = open_index();
  Block_Backend<Uint32_Index, Uint32_Index> backend(index.get());
  Pairs seen;
  try {
    for (auto it = backend.begin_flat(); it != backend.end_flat(); ++it)
      seen.emplace_back(it.index().value, it.object().value);
    // Only reached when the loop ran to end_flat() without throwing.
    EXPECT_EQ(c.error_origin, nullptr) << "no error raised";
  } catch (const File_Error& error) {
    ASSERT_NE(c.error_origin, nullptr) << error.origin;
    EXPECT_EQ(error.origin, c.error_origin);
    EXPECT_EQ(error.error_number, c.error_number);
    EXPECT_EQ(error.filename, dir.file("nodes.bin"));
  }
  EXPECT_EQ(seen, c.expected);
}

// Pages are 16 bytes, so a block of one group with one record takes one
// page and the error numbers (a block's first page) count blocks like that.
INSTANTIATE_TEST_SUITE_P(
    Layouts, Flat_Cases,
    ::testing::Values(
        Flat_Case{"empty_file", {}, {}, nullptr, 0},
        Flat_Case{"groups_in_one_block",
                  {block({{0x10, records({1, 2})}, {0x20, records({3})}})},
                  {{0x10, 1}, {0x10, 2}, {0x20, 3}},
                  nullptr,
                  0},
        Flat_Case{"segment_run_of_three_blocks",
                  {block({{0x50, records({1, 2})}}), block({{0x50, records({3})}}),
                   block({{0x50, records({4, 5})}}), block({{0x60, records({6})}})},
                  {{0x50, 1}, {0x50, 2}, {0x50, 3}, {0x50, 4}, {0x50, 5}, {0x60, 6}},
                  nullptr,
                  0},
        Flat_Case{"last_entry_takes_any_higher_index",
                  {block({{0x10, records({1})}}), block({{0x20, records({2})}, {0x99, records({3})}})},
                  {{0x10, 1}, {0x20, 2}, {0x99, 3}},
                  nullptr,
                  0},
        Flat_Case{"group_below_its_entry",
                  {block({{0x10, records({1})}}), block({{0x20, records({2})}, {0x18, records({3})}})},
                  {{0x10, 1}, {0x20, 2}},
                  origin::backend_out_of_range,
                  1},
        Flat_Case{"group_not_below_the_next_entry",
                  {block({{0x10, records({1})}, {0x30, records({2})}}), block({{0x30, records({3})}})},
                  {{0x10, 1}},
                  origin::backend_out_of_range,
                  0},
        Flat_Case{"group_end_past_the_used_bytes",
                  {block({{0x10, records({1})}}),
                   {Block_Builder().group(u32(0x20), records({2, 3})).poke32(4, 60).bytes()}},
                  {{0x10, 1}},
                  origin::backend_bad_layout,
                  1},
        Flat_Case{"group_without_records",
                  {{Block_Builder().group(u32(0x20), records({2})).group(u32(0x30), {}).bytes()}},
                  {{0x20, 2}},
                  origin::backend_bad_layout,
                  0},
        Flat_Case{"group_end_pointing_backwards",
                  {{Block_Builder().group(u32(0x20), records({2})).poke32(4, 4).bytes()}},
                  {},
                  origin::backend_bad_layout,
                  0},
        Flat_Case{"record_running_past_its_group",
                  {{Block_Builder().group(u32(0x20), {u32(2), Bytes{1, 2}}).bytes()}},
                  {{0x20, 2}},
                  origin::backend_bad_layout,
                  0},
        Flat_Case{"group_header_cut_off_by_the_used_bytes",
                  {{Block_Builder().group(u32(0x20), records({2})).raw({0x30, 0, 0, 0, 0, 0}).bytes()}},
                  {{0x20, 2}},
                  origin::backend_bad_layout,
                  0}),
    [](const ::testing::TestParamInfo<Flat_Case>& info) { return std::string(info.param.name); });

TEST_F(Flat_Reading, record_counts_past_the_group_are_refused_before_decoding) {
  // A way whose node count claims far more bytes than its group holds.
  Bytes way(8, 0);
  // The first four bytes are the way's leading field; only the count below matters here.
  tessel::le::store32(way.data(), 5);
  // 0xFFFF is the largest 16-bit count, far beyond the eight bytes the record really has.
  tessel::le::store16(way.data() + 4, 0xFFFF);
  block_database::write_block_file(dir.dir(), "ways", 4, 2,
                                   {{Block_Builder().group(u32(0x10), {way}).bytes()}});
  File_Blocks_Index<Uint31_Index> index(*osm_base_settings().WAYS, false, false, dir.dir(), "",
                                        -1);
  Block_Backend<Uint31_Index, Way_Skeleton> backend(&index);
  try {
    // begin_flat alone must throw, so the length check runs while the reader positions on the
    // first record, before object() is ever called.
    auto it = backend.begin_flat();
    FAIL() << "damaged record accepted";
  } catch (const File_Error& error) {
    EXPECT_EQ(error.origin, origin::backend_bad_layout);
  }
}

// 0x80000001 is compound and sorts right after 1. Within block one it stays below block two's
// entry 2, so neither range check fires.
TEST_F(Flat_Reading, compound_uint31_index_lies_between_its_neighbours) {
  block_database::write_block_file(
      dir.dir(), "ways", 4, 2,
      {block({{1, records({1})}, {0x80000001u, records({2})}}), block({{2, records({3})}})});
  File_Blocks_Index<Uint31_Index> index(*osm_base_settings().WAYS, false, false, dir.dir(), "",
                                        -1);
  Block_Backend<Uint31_Index, Uint32_Index> backend(&index);
  Pairs seen;
  for (auto it = backend.begin_flat(); it != backend.end_flat(); ++it)
    seen.emplace_back(it.index().value, it.object().value);
  EXPECT_EQ(seen, (Pairs{{1, 1}, {0x80000001u, 2}, {2, 3}}));
}

TEST_F(Flat_Reading, handle_decodes_once_per_position_and_block) {
  // Both blocks put a record at offset 12.
  write({block({{1, records({10, 11})}}), block({{2, records({20})}})});
  auto index = open_index();
  Block_Backend<Uint32_Index, Counted_Record> backend(index.get());
  Counted_Record::decodes = 0;
  // Getting the iterator decodes nothing. The two object() calls below return the same address and
  // count one decode, so the object is built once per position and then cached.
  auto it = backend.begin_flat();
  const Counted_Record* first = &it.object();
  EXPECT_EQ(&it.object(), first);
  EXPECT_EQ(Counted_Record::decodes, 1);

  ++it;
  // update_ptr and get_raw expose the raw record bytes without building an object, so the counter
  // stays at 1.
  it.handle().update_ptr();
  EXPECT_EQ(tessel::le::load32(it.handle().get_raw()), 11u);
  EXPECT_EQ(Counted_Record::decodes, 1);
  EXPECT_EQ(it.object().value, 11u);
  EXPECT_EQ(Counted_Record::decodes, 2);

  // The next block puts its record at the same offset 12, yet it is decoded anew. So the cache is
  // tied to the block as well as to the position.
  ++it;
  EXPECT_EQ(it.get_pos(), 12u);
  EXPECT_EQ(it.object().value, 20u);
  EXPECT_EQ(Counted_Record::decodes, 3);
  ++it;
  EXPECT_TRUE(it == backend.end_flat());
  // An ended reader reports position 0.
  EXPECT_EQ(it.get_pos(), 0u);
}

TEST_F(Flat_Reading, copies_are_independent) {
  write({block({{1, records({10, 11})}}), block({{2, records({20})}})});
  auto index = open_index();
  Block_Backend<Uint32_Index, Uint32_Index> backend(index.get());
  auto source = backend.begin_flat();
  ++source;
  // The copy is taken after one step, so it starts on the second record of block one.
  auto copy = source;
  EXPECT_EQ(copy.index().value, 1u);
  EXPECT_EQ(copy.object().value, 11u);
  // The copy reports zero reads of its own.
  EXPECT_EQ(copy.get_read_count(), 0u);
  // Running the copy to the end must not move the source, which still reads the same record and
  // can advance on its own.
  while (copy != backend.end_flat())
    ++copy;
  EXPECT_EQ(source.index().value, 1u);
  EXPECT_EQ(source.object().value, 11u);
  ++source;
  EXPECT_EQ(source.object().value, 20u);

  auto end_copy = backend.end_flat();
  EXPECT_TRUE(end_copy == backend.end_flat());
}

// The index is a File_Blocks_Index<Uint31_Index> for a node kind, yet the backend is typed on
// Uint32_Index and still yields both groups with their values.
TEST_F(Flat_Reading, node_kinds_of_uint31_index_read_through_uint32_backends) {
  block_database::write_block_file(dir.dir(), "nodes_meta", 4, 2,
                                   {block({{0x10, records({1})}, {0x20, records({2})}})});
  File_Blocks_Index<Uint31_Index> index(*meta_settings().NODES_META, false, false, dir.dir(), "",
                                        -1);
  Block_Backend<Uint32_Index, Uint32_Index> backend(&index);
  Pairs seen;
  for (auto it = backend.begin_flat(); it != backend.end_flat(); ++it)
    seen.emplace_back(it.index().value, it.object().value);
  EXPECT_EQ(seen, (Pairs{{0x10, 1}, {0x20, 2}}));
}

}  // namespace
