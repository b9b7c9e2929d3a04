// Block backend throughput on a generated "nodes" file of a million records
// in 4,096 tiles, with the kind's own blocks (512 KiB in 64 KiB pages),
// once zlib-compressed and once uncompressed: flat reading (records/s and
// bytes/s of block data), discrete reading of 1,000 random tiles, and the
// grouped update (a whole file from scratch, and a batch into a full file).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "storage/block_backend.h"
#include "storage/element_records.h"
#include "storage/file_blocks_index.h"
#include "storage/index_types.h"
#include "storage/settings.h"

namespace {

// One million records with ids 1 to 1,000,000, the same count for both compressed and uncompressed
// files; SetItemsProcessed and the block_bytes estimate are derived from it.
constexpr uint32_t record_count = 1000000;
// Tiles are stored at index tile * 64, so the 4,096 tiles cover indexes 0 to 262,080 in steps of
// 64.
constexpr uint32_t tile_count = 4096;

using Nodes = std::map<Uint32_Index, std::set<Node_Skeleton>>;
using Backend = Block_Backend<Uint32_Index, Node_Skeleton>;

// Owns a fresh, uniquely named folder under /tmp, whose path ends in "/" so file names can be
// appended directly. Copying is deleted so only one owner ever removes the folder.
class Scratch_Dir {
 public:
  Scratch_Dir() {
    char pattern[] = "/tmp/tessel_storage_bench_XXXXXX";
    if (!mkdtemp(pattern))
      throw std::runtime_error("mkdtemp failed");
    path = std::string(pattern) + "/";
  }
  ~Scratch_Dir() {
    // The folder is removed recursively with rm -rf, and a failed removal is ignored.
    const std::string command = "rm -rf '" + path + "'";
    if (std::system(command.c_str()) != 0)
      return;
  }
  Scratch_Dir(const Scratch_Dir&) = delete;
  Scratch_Dir& operator=(const Scratch_Dir&) = delete;

  std::string path;
};

// An empty nodes file whose index header fixes the compression method.
void write_empty_nodes(const std::string& dir, uint16_t method) {
  // The temporary stream creates or truncates the empty data file and closes it at the end of this
  // statement.
  std::ofstream(dir + "nodes.bin", std::ios::binary | std::ios::trunc);
  std::ofstream index(dir + "nodes.bin.idx", std::ios::binary | std::ios::trunc);
  const unsigned char header[8] = {0x58, 0x1D, 0, 0, 16, 3, static_cast<unsigned char>(method),
                                   0};
  index.write(reinterpret_cast<const char*>(header), sizeof header);
}

// Places ids first_id to first_id + count - 1, each in a random tile. Both the tile and the node's
// second value come from one generator, so the same seed and arguments always give the same nodes.
Nodes generate(uint32_t count, uint64_t first_id, uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<uint32_t> tile(0, tile_count - 1);
  Nodes nodes;
  for (uint64_t id = first_id; id < first_id + count; ++id)
    nodes[Uint32_Index(tile(rng) * 64u)].insert(Node_Skeleton(Uint64(id), rng()));
  return nodes;
}

std::unique_ptr<File_Blocks_Index<Uint32_Index>> open_nodes(const std::string& dir,
                                                            bool writeable) {
  return std::make_unique<File_Blocks_Index<Uint32_Index>>(*osm_base_settings().NODES, writeable,
                                                           false, dir, "", -1);
}

// Built once per method. It writes an empty file, inserts all records with a single update, and
// then measures the result.
struct Database {
  explicit Database(uint16_t method) {
    write_empty_nodes(dir.path, method);
    auto index = open_nodes(dir.path, true);
    {
      Backend backend(index.get());
      Empty_Update_Logger<Uint32_Index, Node_Skeleton> logger;
      backend.update({}, generate(record_count, 1, 1), logger);
    }
    index->write_back();
    // A block's size is counted in pages. For example, a block of 8 pages of 64 KiB adds 524,288
    // bytes.
    for (const auto& entry : index->get_blocks())
      stored_bytes += uint64_t(entry.size) * index->get_page_size();
    // Each block holds used_bytes, then whole groups of tiles.
    block_bytes = 4 * uint64_t(index->get_blocks().size()) + 8 * uint64_t(tile_count) +
                  12 * uint64_t(record_count);
  }

  Scratch_Dir dir;
  uint64_t stored_bytes = 0;
  uint64_t block_bytes = 0;
};

// Both statics are built on the first call, whichever method is asked for. Method 0 selects the
// uncompressed file and any other value selects zlib.
Database& database(uint16_t method) {
  static Database zlib(1);
  static Database plain(0);
  return method == 0 ? plain : zlib;
}

void flat_read(benchmark::State& state) {
  Database& db = database(static_cast<uint16_t>(state.range(0)));
  auto index = open_nodes(db.dir.path, false);
  // The count runs over every iteration, so it already equals records per pass times iterations.
  uint64_t records = 0;
  for (auto _ : state) {
    Backend backend(index.get());
    uint64_t ids = 0;
    for (auto it = backend.begin_flat(); it != backend.end_flat(); ++it) {
      ids += it.object().id.value;
      ++records;
    }
    benchmark::DoNotOptimize(ids);
  }
  state.SetItemsProcessed(static_cast<int64_t>(records));
  state.SetBytesProcessed(static_cast<int64_t>(db.block_bytes * state.iterations()));
  state.counters["stored_MB"] = double(db.stored_bytes) / 1e6;
  state.SetLabel(state.range(0) == 0 ? "uncompressed" : "zlib");
}
BENCHMARK(flat_read)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void discrete_read(benchmark::State& state) {
  Database& db = database(static_cast<uint16_t>(state.range(0)));
  auto index = open_nodes(db.dir.path, false);
  std::mt19937 rng(7);
  std::uniform_int_distribution<uint32_t> tile(0, tile_count - 1);
  std::set<Uint32_Index> request;
  // Duplicate tiles collapse in the set, so drawing continues until 1,000 distinct tiles are
  // requested. Seed 7 makes the set the same on every run.
  while (request.size() < 1000)
    request.insert(Uint32_Index(tile(rng) * 64u));
  uint64_t records = 0;
  for (auto _ : state) {
    Backend backend(index.get());
    for (auto it = backend.begin_discrete(request.begin(), request.end());
         it != backend.end_discrete(); ++it) {
      benchmark::DoNotOptimize(it.object().id.value);
      ++records;
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(records));
  state.SetLabel(state.range(0) == 0 ? "uncompressed, 1000 tiles" : "zlib, 1000 tiles");
}
BENCHMARK(discrete_read)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// A whole file of a million records written by one update.
void update_from_scratch(benchmark::State& state) {
  const Nodes nodes = generate(record_count, 1, 2);
  for (auto _ : state) {
    // Only the folder, the empty file and the index are set up outside the timing. Their
    // destruction at the end of the loop body falls inside it.
    state.PauseTiming();
    Scratch_Dir dir;
    write_empty_nodes(dir.path, static_cast<uint16_t>(state.range(0)));
    auto index = open_nodes(dir.path, true);
    state.ResumeTiming();
    Backend backend(index.get());
    Empty_Update_Logger<Uint32_Index, Node_Skeleton> logger;
    backend.update({}, nodes, logger);
  }
  state.SetItemsProcessed(int64_t(record_count) * state.iterations());
  state.SetLabel(state.range(0) == 0 ? "uncompressed" : "zlib");
}
BENCHMARK(update_from_scratch)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3);

// 100,000 insertions and 10,000 deletions spread over every block of the
// million-record file; the changed index is discarded after each round.
void update_batch(benchmark::State& state) {
  Database& db = database(static_cast<uint16_t>(state.range(0)));
  // Ids start after record_count, so the inserted records never share an id with a stored one.
  const Nodes to_insert = generate(100000, record_count + 1, 3);
  // Seed 1 matches the seed Database was built with, so this reproduces the stored records
  // exactly.
  const Nodes stored = generate(record_count, 1, 1);
  Nodes to_delete;
  uint32_t taken = 0;
  for (const auto& entry : stored) {
    for (const Node_Skeleton& node : entry.second) {
      // Takes every hundredth stored record in index order: 1,000,000 / 100 gives 10,000
      // deletions.
      if (++taken % 100 == 0)
        to_delete[entry.first].insert(node);
    }
  }
  for (auto _ : state) {
    auto index = open_nodes(db.dir.path, true);
    Backend backend(index.get());
    Empty_Update_Logger<Uint32_Index, Node_Skeleton> logger;
    backend.update(to_delete, to_insert, logger);
  }
  // 100,000 insertions plus 10,000 deletions give 110,000 items per round.
  state.SetItemsProcessed(int64_t(110000) * state.iterations());
  state.SetLabel(state.range(0) == 0 ? "uncompressed" : "zlib");
}
BENCHMARK(update_batch)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
