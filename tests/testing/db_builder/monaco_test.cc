// A database built from a real extract agrees with outside readers of the
// same file: element counts, node positions and tag lookups.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>

#include "elements/index_arith.h"
#include "storage/element_records.h"
#include "storage/random_file.h"
#include "storage/tag_records.h"
#include "testing/db_builder/database_content.h"
#include "testing/db_builder/database_writer.h"
#include "tests/testing/db_builder/cached_database.h"
#include "testing/db_builder/osm_file_reader.h"
#include "tests/testing/db_builder/flat_scan.h"

namespace {

using namespace tessel::db_builder;

// The Monaco extract; the suite skips all its tests when this file is missing.
const std::string kExtract = std::string(TESSEL_SHARED_DATA_DIR) + "/monaco.osm.pbf";

// Collects a command's stdout only, with no exit status; the unique_ptr closes the pipe with
// pclose, and an empty string means popen failed.
std::string run(const std::string& command) {
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) return "";
  std::string output;
  char buffer[65536];
  size_t got = 0;
  while ((got = fread(buffer, 1, sizeof buffer, pipe.get())) > 0) output.append(buffer, got);
  return output;
}

bool file_exists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

class Monaco : public ::testing::Test {
 protected:
  // Builds or reuses the cached database once per suite; a missing extract leaves dir null, and
  // SetUp then skips every test.
  static void SetUpTestSuite() {
    if (!file_exists(kExtract)) return;
    dir = new Cached_Dir{cached_database(kExtract, [] { return read_osm_file(kExtract); })};
  }
  static void TearDownTestSuite() {
    delete dir;
    dir = nullptr;
  }
  void SetUp() override {
    if (!dir) GTEST_SKIP() << "no extract at " << kExtract;
  }

  static Cached_Dir* dir;
};

Cached_Dir* Monaco::dir = nullptr;

TEST_F(Monaco, FlatScansCountWhatOsmiumCounts) {
  const Osm_Base_Settings& base = osm_base_settings();
  const struct {
    const char* type;
    size_t stored;
  } cases[] = {
      {"nodes", count_records<Uint32_Index, Node_Skeleton>(dir->dir(), base.NODES)},
      {"ways", count_records<Uint31_Index, Way_Skeleton>(dir->dir(), base.WAYS)},
      {"relations", count_records<Uint31_Index, Relation_Skeleton>(dir->dir(), base.RELATIONS)},
  };
  for (const auto& c : cases) {
    // osmium prints the requested count on its first line, which is compared as text with the
    // stored count.
    const std::string counted =
        run("osmium fileinfo -e -g data.count." + std::string(c.type) + " '" + kExtract + "'");
    // An empty answer means osmium could not run or printed nothing, which stops the test.
    ASSERT_FALSE(counted.empty()) << "osmium fileinfo gave nothing";
    EXPECT_EQ(std::to_string(c.stored), counted.substr(0, counted.find('\n'))) << c.type;
  }
}

TEST_F(Monaco, NodePositionsEqualThoseOfPyosmium) {
  std::map<uint64_t, std::pair<uint32_t, uint32_t>> stored;  // id -> (ilat, ulon)
  flat_scan<Uint32_Index, Node_Skeleton>(
      dir->dir(), osm_base_settings().NODES,
      [&stored](const Uint32_Index& index, const Node_Skeleton& node) {
        const Quad_Coord coord(index.value, node.lower_word);
        stored[node.id.value] = {decode_ilat(coord), decode_ulon(coord)};
      });
  // The Python script prints one "id x y" line per node.
  std::istringstream outside(run(std::string(TESSEL_SYSTEM_PYTHON) + " " + DB_BUILDER_TEST_DIR +
                                 "/node_positions.py '" + kExtract + "'"));
  size_t compared = 0;
  int64_t id = 0, x = 0, y = 0;
  while (outside >> id >> x >> y) {
    auto found = stored.find(uint64_t(id));
    ASSERT_NE(found, stored.end()) << "node " << id << " missing";
    // Stored latitude is offset by 91 degrees, longitude has its sign bit flipped.
    EXPECT_EQ(found->second.first, uint32_t(y + 910000000)) << "node " << id;
    EXPECT_EQ(found->second.second, uint32_t(x) ^ 0x80000000u) << "node " << id;
    ++compared;
  }
  // Each script line found a stored node, so equal counts mean no stored node is missing from the
  // script's output.
  EXPECT_EQ(compared, stored.size());
}

TEST_F(Monaco, IdMapsPointAtTheStoredIndex) {
  Nonsynced_Transaction transaction(false, false, dir->dir(), "");
  // Node ids map to Uint32_Index values and way ids to Uint31_Index values; each must equal the
  // index where the flat scan found the element.
  Random_File<Uint64, Uint32_Index> node_map(transaction.random_index(osm_base_settings().NODES));
  size_t checked = 0;
  flat_scan<Uint32_Index, Node_Skeleton>(
      dir->dir(), osm_base_settings().NODES,
      [&](const Uint32_Index& index, const Node_Skeleton& node) {
        // ADD_FAILURE reports a mismatch without ending the scan.
        if (node_map.get(node.id).value != index.value) ADD_FAILURE() << "node " << node.id.value;
        ++checked;
      });
  Random_File<Uint32_Index, Uint31_Index> way_map(transaction.random_index(osm_base_settings().WAYS));
  flat_scan<Uint31_Index, Way_Skeleton>(
      dir->dir(), osm_base_settings().WAYS, [&](const Uint31_Index& index, const Way_Skeleton& way) {
        if (way_map.get(way.id).value != index.value) ADD_FAILURE() << "way " << way.id.value;
        ++checked;
      });
  EXPECT_GT(checked, 0u);
}

// True when index is among the parents calc_parents gives for the node's tile.
bool is_parent(uint32_t index, uint32_t tile) {
  const std::vector<uint32_t> parents = calc_parents({tile});
  return std::find(parents.begin(), parents.end(), index) != parents.end();
}

// Readers find a way from any of its nodes' tiles, and the nodes of a way
// or relation at a compound index from what it stores.
TEST_F(Monaco, WaysAndRelationsLieWhereTheirMembersLead) {
  std::map<uint64_t, Quad_Coord> nodes;
  flat_scan<Uint32_Index, Node_Skeleton>(dir->dir(), osm_base_settings().NODES,
                                         [&nodes](const Uint32_Index& index, const Node_Skeleton& node) {
                                           nodes[node.id.value] = Quad_Coord(index.value, node.lower_word);
                                         });
  std::map<uint32_t, uint32_t> way_indexes;
  size_t compound_ways = 0;
  flat_scan<Uint31_Index, Way_Skeleton>(
      dir->dir(), osm_base_settings().WAYS, [&](const Uint31_Index& index, const Way_Skeleton& way) {
        way_indexes[way.id.value] = index.value;
        // Ways whose index has the high bit set are at a compound index; they must store one
        // geometry coordinate per node, in the order of nds.
        const bool compound = index.value & 0x80000000u;
        compound_ways += compound;
        if (compound) {
          ASSERT_EQ(way.geometry.size(), way.nds.size()) << "way " << way.id.value;
        }
        for (size_t i = 0; i < way.nds.size(); ++i) {
          const auto node = nodes.find(way.nds[i].value);
          // Nodes referenced but absent from the extract are skipped.
          if (node == nodes.end()) continue;
          EXPECT_TRUE(is_parent(index.value, node->second.upper_word))
              << "way " << way.id.value << " not found from node " << node->first;
          if (compound) {
            EXPECT_EQ(way.geometry[i], node->second) << "way " << way.id.value;
          }
        }
      });
  EXPECT_GT(compound_ways, 0u);
  size_t compound_relations = 0;
  flat_scan<Uint31_Index, Relation_Skeleton>(
      dir->dir(), osm_base_settings().RELATIONS,
      [&](const Uint31_Index& index, const Relation_Skeleton& relation) {
        // Only relations at a compound index are checked.
        if (!(index.value & 0x80000000u)) return;
        ++compound_relations;
        const std::set<Uint31_Index> node_idxs(relation.node_idxs.begin(), relation.node_idxs.end());
        const std::set<Uint31_Index> way_idxs(relation.way_idxs.begin(), relation.way_idxs.end());
        for (const Relation_Entry& member : relation.members) {
          // A member node's tile must be listed in node_idxs, and a member way's stored index in
          // way_idxs.
          if (member.type == Relation_Entry::NODE && nodes.count(member.ref.value)) {
            EXPECT_EQ(node_idxs.count(Uint31_Index(nodes[member.ref.value].upper_word)), 1u)
                << "relation " << relation.id.value << " node " << member.ref.value;
          }
          if (member.type == Relation_Entry::WAY && way_indexes.count(uint32_t(member.ref.value))) {
            EXPECT_EQ(way_idxs.count(Uint31_Index(way_indexes[uint32_t(member.ref.value)])), 1u)
                << "relation " << relation.id.value << " way " << member.ref.value;
          }
        }
      });
  EXPECT_GT(compound_relations, 0u);
}

// Ids per element type ('n', 'w', 'r') found under the given tag keys.
std::map<char, std::set<uint64_t>> ids_from_global_tags(const std::string& db_dir,
                                                        const std::string& key,
                                                        const std::string* value) {
  std::map<char, std::set<uint64_t>> ids;
  // A null value matches any value of the key.
  auto matches = [&](const Tag_Index_Global& tag) {
    return tag.key == key && (!value || tag.value == *value);
  };
  const Osm_Base_Settings& base = osm_base_settings();
  flat_scan<Tag_Index_Global, Tag_Object_Global<Uint64>>(
      db_dir, base.NODE_TAGS_GLOBAL,
      [&](const Tag_Index_Global& tag, const Tag_Object_Global<Uint64>& object) {
        if (matches(tag)) ids['n'].insert(object.id.value);
      });
  flat_scan<Tag_Index_Global, Tag_Object_Global<Uint32_Index>>(
      db_dir, base.WAY_TAGS_GLOBAL,
      [&](const Tag_Index_Global& tag, const Tag_Object_Global<Uint32_Index>& object) {
        if (matches(tag)) ids['w'].insert(object.id.value);
      });
  flat_scan<Tag_Index_Global, Tag_Object_Global<Uint32_Index>>(
      db_dir, base.RELATION_TAGS_GLOBAL,
      [&](const Tag_Index_Global& tag, const Tag_Object_Global<Uint32_Index>& object) {
        if (matches(tag)) ids['r'].insert(object.id.value);
      });
  return ids;
}

std::map<char, std::set<uint64_t>> ids_from_osmium(const std::string& expression) {
  // The -R option keeps referenced objects out of osmium's output, and the result is written as
  // OPL to stdout.
  std::istringstream lines(run("osmium tags-filter -R '" + kExtract + "' 'nwr/" + expression +
                               "' -f opl -o -"));
  std::map<char, std::set<uint64_t>> ids;
  std::string line;
  while (std::getline(lines, line)) {
    // An OPL line starts with the type letter, followed by the id up to the first space.
    if (line.size() > 1) ids[line[0]].insert(std::stoull(line.substr(1, line.find(' ') - 1)));
  }
  return ids;
}

TEST_F(Monaco, GlobalTagFilesFindWhatOsmiumFilters) {
  const struct {
    std::string key;
    const char* value;  // null: any value
  } cases[] = {
      {"amenity", nullptr},         {"highway", nullptr},     {"building", nullptr},
      {"name", nullptr},            {"type", nullptr},        {"amenity", "restaurant"},
      {"highway", "residential"},   {"building", "yes"},      {"type", "multipolygon"},
      {"route", "bus"},             {"addr:country", "MC"},   {"name", "Monaco"},
  };
  for (const auto& c : cases) {
    // value outlives the call below, so the pointer passed for a concrete value stays valid.
    const std::string value = c.value ? c.value : "";
    const std::string expression = c.value ? c.key + "=" + value : c.key;
    const auto stored = ids_from_global_tags(dir->dir(), c.key, c.value ? &value : nullptr);
    const auto outside = ids_from_osmium(expression);
    // A filter that osmium finds nothing for would make the comparison below empty.
    EXPECT_FALSE(outside.empty()) << expression << ": osmium found nothing";
    for (char type : {'n', 'w', 'r'}) {
      // A type missing on either side is compared as an empty set.
      const std::set<uint64_t> none;
      const auto s = stored.find(type);
      const auto o = outside.find(type);
      EXPECT_EQ(s == stored.end() ? none : s->second, o == outside.end() ? none : o->second)
          << expression << " type " << type;
    }
  }
}

}  // namespace
