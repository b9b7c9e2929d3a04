// Random batches of deletions and insertions through the grouped update,
// checked against an in-memory model after every batch, for each of the
// four area file kinds. Blocks are 128 bytes, so groups split over blocks
// and grow into segment runs after a few batches. Some batches carry a
// record that cannot be stored, placed behind all others so that it fails
// after earlier blocks were written; the transaction is then aborted and
// the database must read as before the batch.

#include "storage/block_backend.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "storage/area_records.h"
#include "storage/index_types.h"
#include "storage/settings.h"
#include "storage/tag_records.h"
#include "storage/transaction.h"
#include "tests/storage/block_database.h"
#include "tests/storage/temp_dir.h"

namespace {

using Bytes = std::vector<unsigned char>;
using Rng = std::mt19937;

// uniform_int_distribution includes both ends, so pick(rng, 0, 1) returns 0 or 1 with equal odds.
uint32_t pick(Rng& rng, uint32_t low, uint32_t high) {
  return std::uniform_int_distribution<uint32_t>(low, high)(rng);
}

// Each kind supplies the index and object types, the file kind and trunk to write, the value
// handed as the empty file's last argument, random generators for indexes and objects, and one
// pair the update must reject.
struct Areas {
  using Index = Uint31_Index;
  using Object = Area_Skeleton;
  static const File_Properties* kind() { return area_settings().AREAS; }
  static constexpr const char* trunk = "areas";
  static constexpr uint16_t method = 1;
  static Index index(Rng& rng) {
    // The low bits run from 1 to 6. One index in four gets the top bit, so compound and plain
    // indexes with the same low bits both turn up.
    const uint32_t low = pick(rng, 1, 6);
    return Index(pick(rng, 0, 3) == 0 ? low | 0x80000000u : low);
  }
  static Object object(Rng& rng) {
    // Half the objects get at most four blocks and the rest up to 25, so some records are large
    // next to a 128-byte block.
    std::vector<Uint31_Index> blocks(pick(rng, 0, 1) ? pick(rng, 0, 4) : pick(rng, 0, 25));
    for (auto& block : blocks)
      block = Uint31_Index(pick(rng, 0, 1000));
    return Object(pick(rng, 1, 60), blocks);
  }
  static std::pair<Index, Object> unstorable() {
    // The low bits 0x7FFFFFFF exceed those of every generated index. By the compound ordering,
    // this pair therefore sorts after all others.
    return {Index(0x7FFFFFFFu), Object(1, std::vector<Uint31_Index>(40, Uint31_Index(1u)))};
  }
};

struct Area_Blocks {
  using Index = Uint31_Index;
  using Object = Area_Block;
  static const File_Properties* kind() { return area_settings().AREA_BLOCKS; }
  static constexpr const char* trunk = "area_blocks";
  static constexpr uint16_t method = 0;
  static Index index(Rng& rng) { return Index(pick(rng, 1, 5)); }
  static Object object(Rng& rng) {
    std::vector<uint64_t> points(pick(rng, 0, 20));
    for (auto& point : points)
      point = (uint64_t(pick(rng, 0, 0xFF)) << 32) | pick(rng, 0, 0xFFFFFFFFu);
    return Object(pick(rng, 1, 30), points);
  }
  static std::pair<Index, Object> unstorable() {
    // Thirty points under the index 0x7FFFFFFF, which is above every generated index.
    return {Index(0x7FFFFFFFu), Object(1, std::vector<uint64_t>(30, 5))};
  }
};

struct Area_Tags_Local {
  using Index = Tag_Index_Local;
  using Object = Uint32_Index;
  static const File_Properties* kind() { return area_settings().AREA_TAGS_LOCAL; }
  static constexpr const char* trunk = "area_tags_local";
  static constexpr uint16_t method = 0;
  static Index index(Rng& rng) {
    // Only two index values and two keys are used, so records crowd into few groups.
    return Index(pick(rng, 0, 3) == 0 ? 0x100u : 0x200u, pick(rng, 0, 1) ? "a" : "name", "x");
  }
  static Object object(Rng& rng) { return Object(pick(rng, 1, 300)); }
  static std::pair<Index, Object> unstorable() {
    // A 200-character key under an index value above both generated ones; the update must raise
    // backend_item_too_large for it.
    return {Index(0x7FFFFF00u, std::string(200, 'k'), "v"), Object(1u)};
  }
};

struct Area_Tags_Global {
  using Index = Tag_Index_Global;
  using Object = Uint32_Index;
  static const File_Properties* kind() { return area_settings().AREA_TAGS_GLOBAL; }
  static constexpr const char* trunk = "area_tags_global";
  static constexpr uint16_t method = 1;
  static Index index(Rng& rng) {
    return Index(pick(rng, 0, 1) ? "a" : "name", pick(rng, 0, 1) ? "x" : "y");
  }
  static Object object(Rng& rng) { return Object(pick(rng, 1, 300)); }
  static std::pair<Index, Object> unstorable() {
    // A 200-character key, so the update must raise backend_item_too_large for it.
    return {Index(std::string(200, 'z'), "v"), Object(1u)};
  }
};

// Serializes into exactly size_of() bytes, so records are compared by their stored bytes rather
// than by Object's ordering.
template <typename Object>
Bytes encode(const Object& object) {
  Bytes bytes(object.size_of());
  object.to_data(bytes.data());
  return bytes;
}

template <typename Kind>
class Update_Model : public ::testing::Test {
 protected:
  using Index = typename Kind::Index;
  using Object = typename Kind::Object;
  using Batch = std::map<Index, std::set<Object>>;
  // Per index, the stored records as bytes, in no particular order.
  using Content = std::map<Index, std::multiset<Bytes>>;

  // Every test starts from an empty file of its kind.
  void SetUp() override {
    // Pages of 32 bytes, four to a block.
    block_database::write_empty_block_file(dir.dir(), Kind::trunk, 5, 2, Kind::method);
  }

  // Applies deletions before insertions. A deletion removes every stored copy equal to an object
  // in its set, and set::count uses Object's ordering for that.
  void apply_to_model(const Batch& to_delete, const Batch& to_insert) {
    for (const auto& entry : to_delete) {
      // Deleting under an index the model lacks must not create an entry for it.
      auto found = model.find(entry.first);
      if (found == model.end())
        continue;
      auto& objects = found->second;
      objects.erase(std::remove_if(objects.begin(), objects.end(),
                                   [&entry](const Object& object) {
                                     return entry.second.count(object) > 0;
                                   }),
                    objects.end());
    }
    for (const auto& entry : to_insert)
      model[entry.first].insert(model[entry.first].end(), entry.second.begin(), entry.second.end());
  }

  // Indexes whose vector is empty, after deletions or an empty insert, get no Content entry.
  // read_back likewise creates entries only for records it reads, so both sides agree.
  Content model_content() const {
    Content content;
    for (const auto& entry : model) {
      for (const Object& object : entry.second)
        content[entry.first].insert(encode(object));
    }
    return content;
  }

  // Reads the committed database through a read-only transaction.
  Content read_back() {
    // A fresh read-only transaction per call, so only committed data is seen.
    Nonsynced_Transaction transaction(false, false, dir.dir(), "");
    Block_Backend<Index, Object> backend(transaction.data_index(Kind::kind()));
    Content content;
    // previous points at a copy of the last index, so the order check also spans block boundaries.
    const Index* previous = nullptr;
    Index last;
    for (auto it = backend.begin_flat(); it != backend.end_flat(); ++it) {
      if (previous) {
        EXPECT_FALSE(it.index() < *previous) << "records out of index order";
      }
      last = it.index();
      previous = &last;
      content[it.index()].insert(encode(it.object()));
    }
    return content;
  }

  // The bytes of the pages that the committed data index names.
  Bytes pages_in_use(const Bytes& data) {
    // The page size comes from the committed index, so the bytes gathered match the layout that
    // index describes.
    Nonsynced_Transaction transaction(false, false, dir.dir(), "");
    auto* index = dynamic_cast<File_Blocks_Index<Index>*>(transaction.data_index(Kind::kind()));
    const uint64_t page_size = index->get_page_size();
    Bytes used;
    const Index* previous = nullptr;
    for (const auto& entry : index->get_blocks()) {
      // Two neighbouring entries with the same index form a segment run.
      if (previous && *previous == entry.index)
        saw_segment_run = true;
      previous = &entry.index;
      most_blocks = std::max(most_blocks, index->get_blocks().size());
      const uint64_t begin = entry.pos * page_size;
      // An entry covers pages pos to pos + size. With 32-byte pages, pos 3 and size 4 give bytes
      // 96 to 224, cut off at the file's length.
      const uint64_t end = std::min<uint64_t>((uint64_t(entry.pos) + entry.size) * page_size, data.size());
      used.insert(used.end(), data.begin() + begin, data.begin() + end);
    }
    return used;
  }

  // Deletions pick up to eight stored records, so the same record may be picked twice; the set
  // keeps it once.
  void random_batch(Rng& rng, Batch& to_delete, Batch& to_insert) {
    std::vector<std::pair<Index, Object>> stored;
    for (const auto& entry : model)
      for (const Object& object : entry.second)
        stored.emplace_back(entry.first, object);
    // With nothing stored there are no deletions, which keeps the index below in range.
    const uint32_t deletions = stored.empty() ? 0 : pick(rng, 0, 8);
    for (uint32_t i = 0; i < deletions; ++i) {
      const auto& victim = stored[pick(rng, 0, uint32_t(stored.size() - 1))];
      to_delete[victim.first].insert(victim.second);
    }
    // Deletions of records that are not stored change nothing.
    for (uint32_t i = pick(rng, 0, 2); i > 0; --i)
      to_delete[Kind::index(rng)].insert(Kind::object(rng));
    for (uint32_t i = pick(rng, 0, 12); i > 0; --i)
      to_insert[Kind::index(rng)].insert(Kind::object(rng));
    // Requested with nothing to do: the block is rewritten unchanged.
    if (pick(rng, 0, 3) == 0)
      to_insert[Kind::index(rng)];
  }

  Temp_Dir dir;
  std::map<Index, std::vector<Object>> model;
  // What the batches made of the file, to show that they reach splits and
  // segment runs.
  bool saw_segment_run = false;
  size_t most_blocks = 0;
};

using Area_Kinds = ::testing::Types<Areas, Area_Blocks, Area_Tags_Local, Area_Tags_Global>;
// The typed suite runs the whole test once for each of the four area kinds.
TYPED_TEST_SUITE(Update_Model, Area_Kinds);

// 40 rounds from a fixed seed, so every run sees the same batches. Rounds 7, 15, 23, 31 and 39 are
// the faulty ones.
TYPED_TEST(Update_Model, random_batches_read_back_as_the_model) {
  using Index = typename TypeParam::Index;
  using Object = typename TypeParam::Object;
  Rng rng(20261214);
  const std::string index_file = this->dir.file(std::string(TypeParam::trunk) + ".bin.idx");
  const std::string data_file = this->dir.file(std::string(TypeParam::trunk) + ".bin");
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE("batch " + std::to_string(round));
    std::map<Index, std::set<Object>> to_delete, to_insert;
    this->random_batch(rng, to_delete, to_insert);
    const bool faulty = round % 8 == 7;
    if (faulty) {
      const auto unstorable = TypeParam::unstorable();
      to_insert[unstorable.first].insert(unstorable.second);
    }
    // Snapshots taken before the write transaction opens, for the comparison after an abort.
    const Bytes index_before = read_file(index_file);
    const Bytes used_before = this->pages_in_use(read_file(data_file));

    // true opens the transaction for writing, unlike the readers' transactions.
    Nonsynced_Transaction transaction(true, false, this->dir.dir(), "");
    try {
      // The backend lives only inside the try block, so it is destroyed before commit or abort
      // runs.
      Block_Backend<Index, Object> backend(transaction.data_index(TypeParam::kind()));
      Empty_Update_Logger<Index, Object> logger;
      backend.update(to_delete, to_insert, logger);
      EXPECT_FALSE(faulty) << "unstorable record accepted";
    } catch (const File_Error& error) {
      ASSERT_TRUE(faulty) << error.origin;
      EXPECT_EQ(error.origin, origin::backend_item_too_large);
      // After the abort the index file must be byte for byte as before. The pages it named must
      // hold their old bytes too, so any blocks written before the failure went to other pages.
      transaction.abort();
      EXPECT_EQ(read_file(index_file), index_before);
      EXPECT_EQ(this->pages_in_use(read_file(data_file)), used_before)
          << "pages in use were overwritten";
      EXPECT_EQ(this->read_back(), this->model_content());
      // The model is left unchanged for a rejected batch.
      continue;
    }
    transaction.commit();
    this->apply_to_model(to_delete, to_insert);
    ASSERT_EQ(this->read_back(), this->model_content());
  }
  // pages_in_use is otherwise only called before each batch, so this call counts the layout the
  // last batch left.
  this->pages_in_use(read_file(data_file));
  EXPECT_TRUE(this->saw_segment_run);
  // Four blocks or more shows that groups were split over blocks.
  EXPECT_GE(this->most_blocks, 4u);
}

}  // namespace
