// The synthetic towns: the same for the same seed, with the structure the
// tests and benchmarks rely on; the shipped sample is one of them.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "testing/db_builder/osm_file_writer.h"
#include "testing/db_builder/synthetic_data.h"
#include "tests/storage/temp_dir.h"

namespace {

using namespace tessel::db_builder;

// Reads in binary mode so the comparison is byte for byte; a missing file gives an empty string,
// which the shipped-sample test checks for first.
std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Generates the town, writes it to a temporary file and reads it back, so two settings compare by
// the exact bytes the writer produces; the directory goes away on return, after the read.
std::string as_file_text(const Synthetic_Settings& settings) {
  Temp_Dir dir;
  write_osm_file(make_synthetic_data(settings), dir.file("town.osh"));
  return read_all(dir.file("town.osh"));
}

TEST(Synthetic_Data, SameSeedSameTownOtherSeedOtherTown) {
  Synthetic_Settings settings;
  settings.nodes = 300;
  settings.seed = 11;
  settings.history = true;
  const std::string first = as_file_text(settings);
  EXPECT_EQ(first, as_file_text(settings));
  settings.seed = 12;
  // A different seed must change at least one byte of the file.
  EXPECT_NE(first, as_file_text(settings));
}

TEST(Synthetic_Data, ShippedSampleIsTheGeneratorsOutput) {
  Synthetic_Settings settings;
  settings.nodes = 500;
  settings.seed = 1;
  settings.history = true;
  const std::string shipped = read_all(std::string(DB_BUILDER_TEST_DIR) + "/../../../samples/town.osh");
  ASSERT_FALSE(shipped.empty());
  EXPECT_EQ(as_file_text(settings), shipped);
}

TEST(Synthetic_Data, TownHasTheFeaturesTestsNeed) {
  Synthetic_Settings settings;
  settings.nodes = 2000;
  settings.seed = 3;
  const Osm_Data data = make_synthetic_data(settings);
  // The count may drift within five percent of the requested 2000.
  EXPECT_GE(data.nodes.size(), 1900u);
  EXPECT_LE(data.nodes.size(), 2100u);
  size_t tagged_nodes = 0, closed_ways = 0;
  for (const Node_Version& node : data.nodes) tagged_nodes += !node.tags.empty();
  for (const Way_Version& way : data.ways)
    closed_ways += way.nds.size() > 3 && way.nds.front() == way.nds.back();
  bool route = false, multipolygon = false, network = false;
  for (const Relation_Version& relation : data.relations) {
    for (const auto& tag : relation.tags) {
      route |= tag == std::make_pair(std::string("type"), std::string("route"));
      multipolygon |= tag == std::make_pair(std::string("type"), std::string("multipolygon"));
      network |= tag == std::make_pair(std::string("type"), std::string("network"));
    }
  }
  EXPECT_GT(tagged_nodes, 0u);
  EXPECT_GT(closed_ways, 0u);
  EXPECT_TRUE(route && multipolygon && network);
  // Without history every element has exactly one version.
  for (size_t i = 1; i < data.nodes.size(); ++i) ASSERT_NE(data.nodes[i].id, data.nodes[i - 1].id);
}

}  // namespace
