// tessel_query on copies of the Monaco database with one index file damaged:
// bits flipped, runs zeroed, files cut. Every copy answers requests whose
// right answers pyosmium reads from the extract. A damaged index is refused
// with status 1 naming its file, or the request does not depend on the
// damage and answers right; only the damage that the README lists as not
// told apart may answer otherwise. The history and area files, empty in
// the extract's database, are cut on the sample town's after a rules run.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "monaco_database.h"
#include "program_runner.h"
#include "town_database.h"

namespace {

const std::string answers_script =
    std::string(TESSEL_SOURCE_DIR) + "/tests/tools/damaged_index_answers.py";

enum class Outcome {
  refused,      // status 1, the message names the damaged file
  never_wrong,  // refused, or right where the request does not meet the damage
  listed,       // damage the README lists as not told apart: no crash, any answer
  answers,      // not damage: status 0 and the right answer
  unsupported,  // status 4: a compression method without codec
};

// header_only: the file, missing beside its empty data file, is written as
// the header of the nodes index, as a writer leaves the index of an empty
// part.
enum class Damage { flip_bit, zero_run, cut, header_only };

struct Damage_Case {
  const char* name;
  const char* file;
  Damage damage;
  // Byte offset; negative counts from the end of the file.
  long offset;
  // The bit to flip, or the bytes to zero (0: to the end of the file).
  std::size_t amount;
  Outcome outcome;
};

// The requests that read each index file.
const std::map<std::string, std::vector<std::string>> requests_of = {
    {"nodes.bin.idx", {"nodes_in_box", "nodes_by_id", "amenities_with_meta"}},
    {"nodes_meta.bin.idx", {"amenities_with_meta"}},
    {"ways.bin.idx", {"ways_in_box", "ways_by_id", "amenities_with_meta"}},
    {"ways_meta.bin.idx", {"amenities_with_meta"}},
    {"relations.bin.idx", {"multipolygons", "relations_by_id", "amenities_with_meta"}},
    {"node_tags_local.bin.idx", {"amenities_with_meta"}},
    {"node_tags_global.bin.idx", {"amenities_with_meta"}},
    {"relation_tags_global.bin.idx", {"multipolygons"}},
    {"nodes.map.idx", {"nodes_by_id"}},
    {"ways.map.idx", {"ways_by_id"}},
    {"relations.map.idx", {"relations_by_id"}},
    {"nodes_attic.bin.idx", {"nodes_at_latest_date"}},
    {"nodes_attic.map.idx", {"nodes_at_latest_date"}},
    {"area_blocks.bin.idx", {"areas_at_a_point"}},
    {"areas.bin.idx", {"areas_at_a_point"}},
};

std::vector<std::string> sorted_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  std::sort(lines.begin(), lines.end());
  return lines;
}

std::string damaged(std::string bytes, const Damage_Case& c) {
  const std::size_t at =
      c.offset < 0 ? bytes.size() - std::size_t(-c.offset) : std::size_t(c.offset);
  switch (c.damage) {
    case Damage::flip_bit:
      bytes.at(at) = char(bytes.at(at) ^ (1 << c.amount));
      break;
    case Damage::zero_run: {
      const std::size_t end = c.amount == 0 ? bytes.size() : std::min(bytes.size(), at + c.amount);
      std::fill(bytes.begin() + long(at), bytes.begin() + long(end), '\0');
      break;
    }
    case Damage::cut:
      bytes.resize(at);
      break;
    case Damage::header_only:
      bytes.resize(8);
      break;
  }
  return bytes;
}

// Runs `request` (a file of the request text) on the database in `db`;
// the status, and standard output and error in `out` and `err`.
int run_request(const std::string& db, const std::string& request, const std::string& out,
                const std::string& err) {
  return run_program_redirected(TESSEL_QUERY_PROGRAM, {"--db-dir=" + db}, request, out, err);
}

// A copy of the database in `source` as `copy` that shares its block and map
// files, which a reader never changes, and holds its own index files and the
// rest.
void copy_database(const std::string& source, const std::string& copy) {
  std::filesystem::create_directories(copy);
  for (const auto& file : std::filesystem::directory_iterator(source)) {
    const std::string name = file.path().filename().string();
    const std::string extension = file.path().extension().string();
    if (extension == ".bin" || extension == ".map")
      std::filesystem::create_symlink(file.path(), copy + name);
    else
      std::filesystem::copy_file(file.path(), copy + name);
  }
}

// The name of an index file without ".idx": its data or map file, which the
// message of a refused index names.
std::string trunk_of(const std::string& index_file) {
  return index_file.substr(0, index_file.size() - 4);
}

class Damaged_Monaco_Index : public ::testing::TestWithParam<Damage_Case> {
 protected:
  static void SetUpTestSuite() {
    if (monaco_database().empty())
      return;
    answers_ = std::make_unique<Temp_Dir>();
    const Program_Result made = run_program(
        TESSEL_SYSTEM_PYTHON, {answers_script, monaco_extract(), answers_->path()});
    ASSERT_EQ(made.status, 0) << made.err;
  }
  static void TearDownTestSuite() { answers_.reset(); }

  void SetUp() override {
    if (monaco_database().empty())
      GTEST_SKIP() << "no extract at " << monaco_extract();
  }

  // A copy of the database with the damaged file.
  std::string copy_with(const Damage_Case& c) {
    const std::string copy = dir_.path() + "/db/";
    copy_database(monaco_database(), copy);
    std::string original;
    if (c.damage == Damage::header_only) {
      EXPECT_FALSE(std::filesystem::exists(monaco_database() + c.file)) << c.file;
      EXPECT_EQ(std::filesystem::file_size(monaco_database() + trunk_of(c.file)), 0u) << c.file;
      original = read_file(monaco_database() + "nodes.bin.idx");
    } else {
      original = read_file(monaco_database() + c.file);
      EXPECT_GT(original.size(), 8u) << c.file;
    }
    std::ofstream(copy + c.file, std::ios::binary | std::ios::trunc) << damaged(original, c);
    return copy;
  }

  static std::string answers(const std::string& name) { return answers_->path() + "/" + name; }

  Temp_Dir dir_;

 private:
  static std::unique_ptr<Temp_Dir> answers_;
};
std::unique_ptr<Temp_Dir> Damaged_Monaco_Index::answers_;

TEST_P(Damaged_Monaco_Index, is_refused_or_answers_right) {
  const Damage_Case& c = GetParam();
  const std::string db = copy_with(c);
  const std::string damaged_trunk = trunk_of(c.file);
  for (const std::string& request : requests_of.at(c.file)) {
    SCOPED_TRACE(request);
    const std::string out = dir_.path() + "/out";
    const std::string err = dir_.path() + "/err";
    const int status = run_request(db, answers(request + ".request"), out, err);
    const std::string said = read_file(out) + read_file(err);
    const bool right =
        status == 0 && sorted_lines(read_file(out)) ==
                           sorted_lines(read_file(answers(request + ".expected")));
    switch (c.outcome) {
      case Outcome::refused:
        EXPECT_EQ(status, 1) << said.substr(0, 600);
        EXPECT_NE(said.find(damaged_trunk), std::string::npos) << said.substr(0, 600);
        break;
      case Outcome::never_wrong:
        EXPECT_TRUE(status == 1 || right) << "status " << status << "\n" << said.substr(0, 600);
        if (status == 1)
          EXPECT_NE(said.find(damaged_trunk), std::string::npos) << said.substr(0, 600);
        break;
      case Outcome::listed:
        EXPECT_TRUE(status == 0 || status == 1)
            << "status " << status << "\n" << said.substr(0, 600);
        break;
      case Outcome::answers:
        EXPECT_TRUE(right) << "status " << status << "\n" << said.substr(0, 600);
        break;
      case Outcome::unsupported:
        EXPECT_EQ(status, 4) << said.substr(0, 600);
        EXPECT_NE(said.find("without lz4 compression library support"), std::string::npos)
            << said.substr(0, 600);
        break;
    }
  }
}

// Offsets in the files of the Monaco database: a block data index holds an
// 8-byte header, then 16-byte entries (pos, size, largest group, index) for
// the spatial and metadata files; a map index holds 8-byte entries (pos,
// size) behind its header, unused blocks as (0xFFFFFFFF, 1).
constexpr Outcome refused = Outcome::refused;
constexpr Outcome never_wrong = Outcome::never_wrong;
constexpr Outcome listed = Outcome::listed;
constexpr Damage flip = Damage::flip_bit;
constexpr Damage zeros = Damage::zero_run;
constexpr Damage cut = Damage::cut;
constexpr Damage header_only = Damage::header_only;

INSTANTIATE_TEST_SUITE_P(
    Cases, Damaged_Monaco_Index,
    ::testing::Values(
        // ways.bin.idx: two blocks.
        Damage_Case{"ways_version_bit", "ways.bin.idx", flip, 0, 0, refused},
        Damage_Case{"ways_page_size_bit", "ways.bin.idx", flip, 4, 0, refused},
        Damage_Case{"ways_first_pos_bit", "ways.bin.idx", flip, 8, 0, refused},
        Damage_Case{"ways_first_size_bit", "ways.bin.idx", flip, 12, 0, never_wrong},
        Damage_Case{"ways_largest_group_bit", "ways.bin.idx", flip, 16, 3, never_wrong},
        Damage_Case{"ways_first_index_bit", "ways.bin.idx", flip, 20, 0, never_wrong},
        Damage_Case{"ways_second_pos_bit", "ways.bin.idx", flip, 24, 1, refused},
        Damage_Case{"ways_second_size_bit", "ways.bin.idx", flip, 28, 0, refused},
        // Bit 1 takes the last index below the first one; bit 7 changes it
        // without moving it in the order of this index type, and bit 0 raises
        // it past every block of the data, which keeps the entries in order.
        Damage_Case{"ways_byte_39_bit_1", "ways.bin.idx", flip, 39, 1, refused},
        Damage_Case{"ways_byte_39_bit_7", "ways.bin.idx", flip, 39, 7, never_wrong},
        Damage_Case{"ways_byte_39_bit_0", "ways.bin.idx", flip, 39, 0, listed},
        Damage_Case{"ways_20_zeros_at_20", "ways.bin.idx", zeros, 20, 20, refused},
        Damage_Case{"ways_zeros_from_middle", "ways.bin.idx", zeros, 20, 0, refused},
        Damage_Case{"ways_cut_in_header", "ways.bin.idx", cut, 5, 0, refused},
        Damage_Case{"ways_cut_in_entry", "ways.bin.idx", cut, 30, 0, refused},
        Damage_Case{"ways_cut_at_entry_end", "ways.bin.idx", cut, 24, 0, listed},
        // nodes.bin.idx: two blocks.
        Damage_Case{"nodes_zeros_from_middle", "nodes.bin.idx", zeros, 20, 0, refused},
        Damage_Case{"nodes_second_pos_bit", "nodes.bin.idx", flip, 24, 0, refused},
        Damage_Case{"nodes_last_index_low_bit", "nodes.bin.idx", flip, 36, 0, never_wrong},
        Damage_Case{"nodes_last_index_top_bit", "nodes.bin.idx", flip, 39, 7, listed},
        Damage_Case{"nodes_method_bit", "nodes.bin.idx", flip, 6, 0, refused},
        // nodes_meta.bin.idx: three blocks.
        Damage_Case{"nodes_meta_zeros_from_middle", "nodes_meta.bin.idx", zeros, 28, 0, refused},
        Damage_Case{"nodes_meta_second_pos_bit", "nodes_meta.bin.idx", flip, 24, 0, refused},
        Damage_Case{"nodes_meta_second_size_bit", "nodes_meta.bin.idx", flip, 28, 1, refused},
        Damage_Case{"nodes_meta_second_largest_group_bit", "nodes_meta.bin.idx", flip, 32, 0,
                    never_wrong},
        Damage_Case{"nodes_meta_second_index_above_third", "nodes_meta.bin.idx", flip, 38, 0,
                    refused},
        Damage_Case{"nodes_meta_third_size_bit", "nodes_meta.bin.idx", flip, 44, 0, refused},
        Damage_Case{"nodes_meta_last_index_top_bit", "nodes_meta.bin.idx", flip, 55, 0, listed},
        Damage_Case{"nodes_meta_cut_in_entry", "nodes_meta.bin.idx", cut, 50, 0, refused},
        // One block each.
        Damage_Case{"ways_meta_pos_bit", "ways_meta.bin.idx", flip, 8, 0, refused},
        Damage_Case{"ways_meta_index_bit", "ways_meta.bin.idx", flip, 20, 2, never_wrong},
        Damage_Case{"relations_zeros_from_middle", "relations.bin.idx", zeros, 12, 0, never_wrong},
        Damage_Case{"relations_size_bit", "relations.bin.idx", flip, 12, 1, never_wrong},
        // Tag indexes: entries of variable length.
        Damage_Case{"node_tags_local_key_length_bit", "node_tags_local.bin.idx", flip, 20, 0,
                    refused},
        Damage_Case{"node_tags_local_key_letter_bit", "node_tags_local.bin.idx", flip, 30, 0,
                    never_wrong},
        Damage_Case{"node_tags_global_cut_in_key", "node_tags_global.bin.idx", cut, 30, 0,
                    refused},
        Damage_Case{"node_tags_global_first_letter_raised", "node_tags_global.bin.idx", flip, 24,
                    7, listed},
        Damage_Case{"relation_tags_global_value_bit", "relation_tags_global.bin.idx", flip, -1, 0,
                    never_wrong},
        // Map indexes.
        Damage_Case{"relations_map_last_8_zeros", "relations.map.idx", zeros, -8, 0, refused},
        Damage_Case{"relations_map_zeros_from_middle", "relations.map.idx", zeros, 600, 0,
                    refused},
        Damage_Case{"relations_map_last_pos_bit", "relations.map.idx", flip, -8, 1, refused},
        Damage_Case{"relations_map_last_size_bit", "relations.map.idx", flip, -4, 0, refused},
        Damage_Case{"relations_map_factor_bit", "relations.map.idx", flip, 5, 0, refused},
        Damage_Case{"relations_map_page_size_bit", "relations.map.idx", flip, 4, 0, listed},
        Damage_Case{"relations_map_cut_in_entry", "relations.map.idx", cut, -3, 0, refused},
        Damage_Case{"relations_map_cut_at_entry_end", "relations.map.idx", cut, -8, 0, listed},
        Damage_Case{"ways_map_unused_block_pos_bit", "ways.map.idx", flip, 8, 3, refused},
        Damage_Case{"ways_map_unused_block_size_bit", "ways.map.idx", flip, 12, 0, never_wrong},
        // Block 62 holds the lowest way ids of the extract.
        Damage_Case{"ways_map_first_stored_pos_bit", "ways.map.idx", flip, 504, 3, refused},
        Damage_Case{"ways_map_first_stored_size_bit", "ways.map.idx", flip, 508, 0, refused},
        Damage_Case{"ways_map_method_bit", "ways.map.idx", flip, 6, 1, Outcome::unsupported},
        Damage_Case{"nodes_map_unused_block_bit", "nodes.map.idx", flip, 8, 0, refused},
        Damage_Case{"nodes_map_middle_bit", "nodes.map.idx", flip, 415840, 0, never_wrong},
        // Cut right behind the header, an index names no block: beside a
        // data or map file that holds blocks it is damage like an empty one.
        Damage_Case{"nodes_header_only", "nodes.bin.idx", cut, 8, 0, refused},
        Damage_Case{"nodes_meta_header_only", "nodes_meta.bin.idx", cut, 8, 0, refused},
        Damage_Case{"ways_header_only", "ways.bin.idx", cut, 8, 0, refused},
        Damage_Case{"ways_meta_header_only", "ways_meta.bin.idx", cut, 8, 0, refused},
        // No relation carries an amenity: that request needs no relation.
        Damage_Case{"relations_header_only", "relations.bin.idx", cut, 8, 0, never_wrong},
        Damage_Case{"node_tags_local_header_only", "node_tags_local.bin.idx", cut, 8, 0, refused},
        Damage_Case{"node_tags_global_header_only", "node_tags_global.bin.idx", cut, 8, 0,
                    refused},
        Damage_Case{"relation_tags_global_header_only", "relation_tags_global.bin.idx", cut, 8, 0,
                    refused},
        Damage_Case{"nodes_map_header_only", "nodes.map.idx", cut, 8, 0, refused},
        Damage_Case{"ways_map_header_only", "ways.map.idx", cut, 8, 0, refused},
        Damage_Case{"relations_map_header_only", "relations.map.idx", cut, 8, 0, refused},
        // Beside an empty data or map file the same index is an empty part.
        Damage_Case{"nodes_attic_header_only_beside_no_blocks", "nodes_attic.bin.idx",
                    header_only, 0, 0, Outcome::answers},
        Damage_Case{"nodes_attic_map_header_only_beside_no_blocks", "nodes_attic.map.idx",
                    header_only, 0, 0, Outcome::answers},
        Damage_Case{"area_blocks_header_only_beside_no_blocks", "area_blocks.bin.idx",
                    header_only, 0, 0, Outcome::answers},
        Damage_Case{"areas_header_only_beside_no_blocks", "areas.bin.idx", header_only, 0, 0,
                    Outcome::answers}),
    [](const ::testing::TestParamInfo<Damage_Case>& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// The index files of the history and area kinds on the sample town after a
// rules run, each cut right behind its header beside its data or map file,
// which holds blocks, and a request that reads it.
struct Town_Case {
  const char* name;
  const char* file;
  const char* request;
};

class Header_Only_Town_Index : public ::testing::TestWithParam<Town_Case> {
 protected:
  static void SetUpTestSuite() {
    town_ = std::make_unique<Temp_Dir>();
    const std::string db = town_->path() + "/db/";
    std::filesystem::create_directories(db);
    // The area files are written by the rules run, the rest only linked.
    for (const auto& file : std::filesystem::directory_iterator(town_database())) {
      const std::string name = file.path().filename().string();
      if (name.compare(0, 4, "area") == 0)
        std::filesystem::copy_file(file.path(), db + name);
      else
        std::filesystem::create_symlink(file.path(), db + name);
    }
    const Program_Result rules = run_program(
        TESSEL_QUERY_PROGRAM, {"--db-dir=" + db, "--rules", "--quiet",
                               "--request=" + sample_rules()});
    ASSERT_EQ(rules.status, 0) << rules.err;
  }
  static void TearDownTestSuite() { town_.reset(); }

  static std::string town() { return town_->path() + "/db/"; }

  Temp_Dir dir_;

 private:
  static std::unique_ptr<Temp_Dir> town_;
};
std::unique_ptr<Temp_Dir> Header_Only_Town_Index::town_;

TEST_P(Header_Only_Town_Index, is_refused_beside_blocks) {
  const Town_Case& c = GetParam();
  const std::string request = dir_.path() + "/request";
  std::ofstream(request) << c.request;
  const std::string out = dir_.path() + "/out";
  const std::string err = dir_.path() + "/err";
  // The request reads the undamaged file.
  ASSERT_EQ(run_request(town(), request, out, err), 0) << read_file(err);
  ASSERT_GT(std::filesystem::file_size(town() + c.file), 8u);
  ASSERT_GT(std::filesystem::file_size(town() + trunk_of(c.file)), 0u);

  const std::string db = dir_.path() + "/db/";
  copy_database(town(), db);
  std::filesystem::resize_file(db + c.file, 8);
  const int status = run_request(db, request, out, err);
  const std::string said = read_file(out) + read_file(err);
  EXPECT_EQ(status, 1) << said.substr(0, 600);
  EXPECT_NE(said.find(trunk_of(c.file)), std::string::npos) << said.substr(0, 600);
}

// The town's history runs from 08:01 to 08:14; its areas come from its ways
// and relations.
constexpr const char* tagged_at_a_date =
    "[date:\"2020-08-03T08:05:00Z\"];nwr[~\".\"~\".\"];out meta;";
constexpr const char* named_at_a_date = "[date:\"2020-08-03T08:05:00Z\"];nwr[name];out meta;";
constexpr const char* changed_nodes =
    "node(changed:\"2020-08-03T08:01:30Z\",\"2020-08-03T08:14:00Z\");out count;";
constexpr const char* changed_ways =
    "way(changed:\"2020-08-03T08:01:30Z\",\"2020-08-03T08:14:00Z\");out count;";
constexpr const char* changed_relations =
    "rel(changed:\"2020-08-03T08:01:30Z\",\"2020-08-03T08:14:00Z\");out count;";
constexpr const char* by_user = "node(user:\"mapper_7\");out count;";
constexpr const char* areas_at_a_point = "is_in(-36.60954,-109.07458);out ids;";

INSTANTIATE_TEST_SUITE_P(
    Cases, Header_Only_Town_Index,
    ::testing::Values(
        Town_Case{"nodes_attic", "nodes_attic.bin.idx", tagged_at_a_date},
        Town_Case{"nodes_attic_map", "nodes_attic.map.idx", tagged_at_a_date},
        Town_Case{"nodes_attic_undeleted", "nodes_attic_undeleted.bin.idx", tagged_at_a_date},
        Town_Case{"node_attic_indexes", "node_attic_indexes.bin.idx", tagged_at_a_date},
        Town_Case{"node_tags_local_attic", "node_tags_local_attic.bin.idx", tagged_at_a_date},
        Town_Case{"node_tags_global_attic", "node_tags_global_attic.bin.idx", tagged_at_a_date},
        Town_Case{"nodes_meta_attic", "nodes_meta_attic.bin.idx", tagged_at_a_date},
        Town_Case{"node_changelog", "node_changelog.bin.idx", changed_nodes},
        Town_Case{"ways_attic", "ways_attic.bin.idx", tagged_at_a_date},
        Town_Case{"ways_attic_map", "ways_attic.map.idx", named_at_a_date},
        Town_Case{"way_tags_local_attic", "way_tags_local_attic.bin.idx", tagged_at_a_date},
        Town_Case{"way_tags_global_attic", "way_tags_global_attic.bin.idx", tagged_at_a_date},
        Town_Case{"ways_meta_attic", "ways_meta_attic.bin.idx", tagged_at_a_date},
        Town_Case{"way_changelog", "way_changelog.bin.idx", changed_ways},
        Town_Case{"relations_attic", "relations_attic.bin.idx", tagged_at_a_date},
        Town_Case{"relations_attic_map", "relations_attic.map.idx", tagged_at_a_date},
        Town_Case{"relations_attic_undeleted", "relations_attic_undeleted.bin.idx",
                  tagged_at_a_date},
        Town_Case{"relation_attic_indexes", "relation_attic_indexes.bin.idx", tagged_at_a_date},
        Town_Case{"relation_tags_local_attic", "relation_tags_local_attic.bin.idx",
                  tagged_at_a_date},
        Town_Case{"relation_tags_global_attic", "relation_tags_global_attic.bin.idx",
                  tagged_at_a_date},
        Town_Case{"relations_meta_attic", "relations_meta_attic.bin.idx", tagged_at_a_date},
        Town_Case{"relation_changelog", "relation_changelog.bin.idx", changed_relations},
        Town_Case{"user_data", "user_data.bin.idx", tagged_at_a_date},
        Town_Case{"user_indices", "user_indices.bin.idx", by_user},
        Town_Case{"area_blocks", "area_blocks.bin.idx", areas_at_a_point},
        Town_Case{"areas", "areas.bin.idx", areas_at_a_point},
        Town_Case{"area_tags_local", "area_tags_local.bin.idx", areas_at_a_point},
        Town_Case{"area_tags_global", "area_tags_global.bin.idx", areas_at_a_point}),
    [](const ::testing::TestParamInfo<Town_Case>& info) { return std::string(info.param.name); });

}  // namespace
