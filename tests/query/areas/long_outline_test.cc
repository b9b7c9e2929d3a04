// An area whose outline holds more points inside one block cell than one
// stored block can: the outline is stored as several blocks of that cell
// that join into one ring, and is_in and the area query answer as shapely
// does for the same outline. The nodes come from long_outline.py; a stored
// way holds at most 65,535 nodes, so the outline way (id 1, through the
// outline nodes in id order) is put into the rules run's sets directly.

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "elements/area_segments.h"
#include "elements/set.h"
#include "language/request_parser.h"
#include "query/dispatcher_stub.h"
#include "query/parsed_query.h"
#include "query/request_state.h"
#include "query/resource_manager.h"
#include "query/statement.h"
#include "query/statement_factory.h"
#include "storage/block_backend.h"
#include "storage/settings.h"
#include "storage/transaction.h"
#include "tests/elements/built_database.h"
#include "tests/query/areas/area_requests.h"
#include "tests/query/command_output.h"
#include "tests/query/recording_error_output.h"

namespace {

// The star area's id, and the number of outline nodes. That count exceeds the 65,535 nodes a
// stored way can hold, which is why the way is built in memory.
const uint32_t STAR_AREA = 2400000001u;
const size_t STAR_POINTS = 70000;

// Runs long_outline.py with the configured Python and returns its output. In "write" mode the
// script is expected to print nothing.
std::string script(const std::string& arguments) {
  return command_output(std::string(TESSEL_SYSTEM_PYTHON) + " " + TESSEL_SOURCE_DIR +
                        "/tests/query/areas/long_outline.py " + arguments);
}

class Long_Outline : public ::testing::Test {
 protected:
  // Builds the database and the area once for the whole suite. The static pointers are freed in
  // TearDownTestSuite.
  static void SetUpTestSuite() {
    database = new Built_Database;
    map_file = new std::string(database->dir.file("star.osm"));
    ASSERT_EQ(script("write " + *map_file), "");
    database->build_from_file(*map_file);
    make_star_area();
  }
  // Runs "the cell's nodes into .o; .o make_area(.p);" as a rules run, with
  // the outline way added to .o and alone in .p before make_area runs.
  static void make_star_area() {
    // A bounding box around the star's cell, so `.o` receives the nodes that the outline goes
    // through.
    const std::string collect = "node(9.98,19.93,10.08,20.02)->.o;";
    const std::string make = ".o make_area(.p);";
    const std::string request = collect + make;
    Recording_Error_Output errors;
    Request_Scope scope(&errors);
    Parsed_Query settings;
    Statement::Factory factory(settings);
    // Two requests parsed into one scope: two root statements to run apart.
    ASSERT_TRUE(parse_and_validate(factory, settings, collect, &errors, parser_execute));
    ASSERT_TRUE(parse_and_validate(factory, settings, make, &errors, parser_execute));
    {
      Dispatcher_Stub stub(database->db_dir, &errors, request, get_uses_meta_data(),
                           determine_area_level(&errors, 2), 0, 0, settings);
      Resource_Manager& rman = stub.resource_manager();
      const std::vector<Statement*>& statements = get_statement_stack();
      ASSERT_EQ(statements.size(), 2u);
      statements[0]->execute(rman);

      // Way 1 refers to nodes 1 through 70,000 and then to node 1 again. The 70,001 references
      // close the ring with 70,000 segments.
      Way_Skeleton outline(Uint32_Index(1u));
      for (uint64_t id = 1; id <= STAR_POINTS; ++id) outline.nds.push_back(Uint64(id));
      outline.nds.push_back(Uint64(uint64_t(1)));
      // Works on a copy of `.o`, adds the outline under the index of its first node entry, and
      // swaps the copy back in. `.p` becomes a set holding only that way.
      Set nodes = *rman.get_set("o");
      ASSERT_FALSE(nodes.nodes.empty());
      const Uint31_Index way_index(nodes.nodes.begin()->first.value);
      nodes.ways[way_index].push_back(outline);
      rman.swap_set("o", nodes);
      Set pivot;
      pivot.ways[way_index].push_back(outline);
      rman.swap_set("p", pivot);

      statements[1]->execute(rman);
      // The updater holds the written areas until this flush. The Dispatcher_Stub scope then
      // closes before the errors are checked.
      rman.get_area_updater()->flush();
    }
    ASSERT_EQ(errors.runtime_errors, std::vector<std::string>{});
  }
  static void TearDownTestSuite() {
    delete map_file;
    delete database;
  }

  static Built_Database* database;
  static std::string* map_file;
};

Built_Database* Long_Outline::database = nullptr;
std::string* Long_Outline::map_file = nullptr;

TEST_F(Long_Outline, is_stored_as_several_blocks_of_one_cell_joining_into_a_ring) {
  Nonsynced_Transaction transaction(false, false, database->db_dir, "");
  Block_Backend<Uint31_Index, Area_Block> blocks(
      transaction.data_index(area_settings().AREA_BLOCKS));
  std::set<uint32_t> cells;
  std::vector<Area_Block> stored;
  // Gathers every stored block of the star area and the cells they lie in.
  for (auto it = blocks.begin_flat(); !(it == blocks.end_flat()); ++it) {
    if (it.object().id != STAR_AREA) continue;
    cells.insert(it.index().value);
    stored.push_back(it.object());
  }
  ASSERT_EQ(cells.size(), 1u);
  EXPECT_GE(stored.size(), 2u);
  size_t segments = 0;
  std::set<uint64_t> open_ends;
  // Each block contributes points-minus-one segments. Its two ends toggle membership in
  // `open_ends`, so the chain A..B, B..C, C..A leaves the set empty because every end appears
  // twice. Any unmatched end means the blocks do not join into a ring.
  for (const Area_Block& block : stored) {
    ASSERT_GE(block.points.size(), 2u);
    EXPECT_LE(block.points.size(), MAX_AREA_BLOCK_POINTS);
    segments += block.points.size() - 1;
    for (uint64_t end : {block.points.front(), block.points.back()})
      if (!open_ends.erase(end)) open_ends.insert(end);
  }
  EXPECT_EQ(segments, STAR_POINTS);
  EXPECT_TRUE(open_ends.empty());

  // The skeleton must list exactly the one cell in which the blocks were found.
  Block_Backend<Uint31_Index, Area_Skeleton> areas(transaction.data_index(area_settings().AREAS));
  std::vector<std::vector<Uint31_Index>> skeletons;
  for (auto it = areas.begin_flat(); !(it == areas.end_flat()); ++it)
    if (it.object().id == STAR_AREA) skeletons.push_back(it.object().block_indexes);
  ASSERT_EQ(skeletons.size(), 1u);
  ASSERT_EQ(skeletons[0].size(), 1u);
  EXPECT_EQ(skeletons[0][0].value, *cells.begin());
}

// The oracle prints "probe lat lon inside" triples, followed by the words "inside" and "near",
// each of which switches where the node ids that follow are collected. Each probe becomes a named
// set p0, p1, and so on, expected to hold the star area when its flag is "1" and to be empty
// otherwise.
TEST_F(Long_Outline, is_in_and_area_queries_answer_like_shapely) {
  std::istringstream oracle(script("oracle " + *map_file));
  std::string request;
  std::vector<std::string> names;
  std::map<std::string, area_test::Selection> expected;
  area_test::Selection inside_nodes, near_nodes;
  area_test::Selection* listed = nullptr;
  std::string word;
  while (oracle >> word) {
    if (word == "probe") {
      std::string lat, lon, inside;
      oracle >> lat >> lon >> inside;
      const std::string name = "p" + std::to_string(names.size());
      request += "is_in(" + lat + "," + lon + ")->." + name + ";";
      names.push_back(name);
      expected[name] = inside == "1" ? area_test::Selection{"a" + std::to_string(STAR_AREA)}
                                     : area_test::Selection{};
    } else if (word == "inside") {
      listed = &inside_nodes;
    } else if (word == "near") {
      listed = &near_nodes;
    } else if (listed) {
      listed->insert("n" + word);
    }
  }
  // Lower bounds guard against an oracle that printed too little. Near nodes stay few because
  // either answer is accepted for them.
  ASSERT_GT(names.size(), 60u);
  ASSERT_GT(inside_nodes.size(), 50u);
  EXPECT_LT(near_nodes.size(), 5u);

  // The area query selects the poi=yes nodes inside the star.
  request += "node(area:" + std::to_string(STAR_AREA) + ")[poi=yes];";
  const area_test::Outcome outcome = area_test::run(database->db_dir, request, 1, names);
  ASSERT_EQ(outcome.errors, "");
  for (const std::string& name : names) EXPECT_EQ(outcome.sets.at(name), expected[name]) << name;
  area_test::Selection extra, missing;
  // A selected node counts as extra only if it is neither inside nor near. Every inside node must
  // be selected, while near nodes may or may not be.
  for (const std::string& node : outcome.selected)
    if (!inside_nodes.count(node) && !near_nodes.count(node)) extra.insert(node);
  for (const std::string& node : inside_nodes)
    if (!outcome.selected.count(node)) missing.insert(node);
  EXPECT_EQ(extra, area_test::Selection{});
  EXPECT_EQ(missing, area_test::Selection{});
}

}  // namespace
