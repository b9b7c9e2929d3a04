// Nodes that move under ways and relations which keep their versions: at a
// table of dates, the index, stored positions and index lists of each way
// and relation the collectors return, and the positions of each way, equal
// what osmium's time filter gives for the date, with the node positions
// pyosmium reads from it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "elements/collect_items_by_timestamp.h"
#include "elements/filter_attic_elements.h"
#include "elements/get_indexes.h"
#include "elements/index_arith.h"
#include "elements/way_geometry_store.h"
#include "tests/elements/element_state.h"
#include "tests/elements/history_database.h"
#include "tests/testing/db_builder/flat_scan.h"

namespace {

using namespace tessel::element_state;

// Both helper scripts, the one that writes the history file and the one that prints the
// time-filtered shapes, are looked up in this source directory.
const std::string kTestDir = std::string(TESSEL_SOURCE_DIR) + "/tests/elements";

// What the database must hold for one way or relation at a date.
struct Shape {
  // The high bit set marks a compound index (see is_compound). Only then do `stored`, `node_idxs`
  // and `way_idxs` get filled from the outside view, since the records under a simple index keep
  // none of them.
  uint32_t index = 0;
  std::vector<Quad_Coord> stored;     // a way's stored positions
  std::vector<Quad_Coord> positions;  // a way's positions at the date
  std::vector<uint32_t> node_idxs;    // a relation's index lists
  std::vector<uint32_t> way_idxs;
  std::string version_and_tags;  // "v<version> c<changeset> key=value ...", tags by key
  // False where positions are not compared: for a way with a node deleted
  // at the date that keeps its positions in its record, and where they
  // were not read. A way with a node deleted at the date has no positions.
  bool positions_known = true;
  // False for shapes read without their context (the by-id collection). It lets operator== skip
  // the text on either side.
  bool version_and_tags_known = true;

  // Unknown fields on either side are skipped, so the same outside shape can be compared with a
  // fully read set and with a set read by id only. Index, stored positions and index lists are
  // always compared.
  bool operator==(const Shape& rhs) const {
    return index == rhs.index && stored == rhs.stored &&
           (positions == rhs.positions || !positions_known || !rhs.positions_known) &&
           node_idxs == rhs.node_idxs && way_idxs == rhs.way_idxs &&
           (version_and_tags == rhs.version_and_tags || !version_and_tags_known ||
            !rhs.version_and_tags_known);
  }
};

// gtest prints Shapes with this when EXPECT_EQ fails. Index and index lists are printed in hex, so
// the compound bit and tile numbers are readable.
std::ostream& operator<<(std::ostream& out, const Shape& shape) {
  out << "index " << std::hex << shape.index << std::dec << " stored";
  for (const Quad_Coord& c : shape.stored) out << " " << c.upper_word << ":" << c.lower_word;
  out << " positions";
  for (const Quad_Coord& c : shape.positions) out << " " << c.upper_word << ":" << c.lower_word;
  out << " node_idxs" << std::hex;
  for (uint32_t i : shape.node_idxs) out << " " << i;
  out << " way_idxs";
  for (uint32_t i : shape.way_idxs) out << " " << i;
  return out << std::dec << " " << shape.version_and_tags;
}

// The ways and relations valid at one date, keyed by id. A std::map keeps ids sorted, so failures
// are reported in id order.
struct Dated {
  std::map<uint64_t, Shape> ways;
  std::map<uint64_t, Shape> relations;
};

// Reports a missing id once, instead of comparing it against a default Shape. Ids present in
// `found` but not in `expected` are caught by the second loop.
void expect_same(const std::map<uint64_t, Shape>& found, const std::map<uint64_t, Shape>& expected,
                 const std::string& what) {
  for (const auto& element : expected) {
    auto it = found.find(element.first);
    if (it == found.end())
      ADD_FAILURE() << what << " " << element.first << " missing";
    else
      EXPECT_EQ(it->second, element.second) << what << " " << element.first;
  }
  // The count is 0 or 1 since `expected` is a map, so this fails exactly for ids the outside view
  // does not list.
  for (const auto& element : found)
    EXPECT_EQ(expected.count(element.first), 1u) << what << " " << element.first << " is extra";
}

void expect_same(const Dated& found, const Dated& expected, const std::string& what) {
  expect_same(found.ways, expected.ways, "way " + what);
  expect_same(found.relations, expected.relations, "relation " + what);
}

// The top bit of a 32-bit index separates compound indexes from single-tile ones.
bool is_compound(uint32_t index) { return index & 0x80000000u; }

// A position as the outside reader prints it: 10^-7 degrees.
Quad_Coord from_outside(int64_t x, int64_t y) {
  // The latitude is shifted up to a non-negative value and the longitude has its sign bit flipped,
  // so both keep their order as unsigned words. For example, x = 0 gives 0x80000000 and x = -1
  // gives 0x7FFFFFFF.
  return encode_coord(uint32_t(y + 910000000), uint32_t(x) ^ 0x80000000u);
}

// The rest of the line after "|".
std::string rest_of(std::istringstream& line) {
  std::string rest;
  // std::ws drops the blanks after "|", so the text starts at "v<version>".
  std::getline(line >> std::ws, rest);
  return rest;
}

// Reads "x y" or "-" from the line; false at "|".
bool read_position(std::istringstream& line, bool& present, Quad_Coord& coord) {
  std::string first;
  // Also false at the end of the line, so a line without "|" still ends the loop.
  if (!(line >> first) || first == "|") return false;
  present = first != "-";
  if (present) {
    int64_t y = 0;
    line >> y;
    // The first word is read as a string because it may be "-". Only when it is a number is it
    // parsed and the y read after it.
    coord = from_outside(std::stoll(first), y);
  }
  return true;
}

// Reads the node positions of one "w <id>" line up to "|", then the version and tags. Nodes absent
// at the date ("-") are left out of the index and make the way incomplete.
Shape expected_way(std::istringstream& line) {
  std::vector<uint32_t> tiles;
  std::vector<Quad_Coord> coords;
  bool complete = true, present = false;
  Quad_Coord coord;
  while (read_position(line, present, coord)) {
    if (!present) {
      complete = false;
      continue;
    }
    tiles.push_back(coord.upper_word);
    coords.push_back(coord);
  }
  Shape shape;
  // The index is computed from the tiles (upper words) of the present nodes only, which is what
  // the database must have chosen at that date.
  shape.index = calc_index(tiles);
  shape.version_and_tags = rest_of(line);
  // An incomplete way under a simple index still has positions known, and they must be empty. An
  // incomplete compound way is not compared, because its record may still hold positions.
  shape.positions_known = complete || !is_compound(shape.index);
  if (complete) shape.positions = coords;
  // Stored positions are expected only under a compound index; a simple index's record keeps none.
  if (complete && is_compound(shape.index)) shape.stored = coords;
  return shape;
}

// Reads "n <id> <x y|->" and "w <id>" members up to "|". Needs `ways` for the same date already
// filled, because a way member contributes that way's index.
Shape expected_relation(std::istringstream& line, const std::map<uint64_t, Shape>& ways) {
  std::vector<uint32_t> members;
  // std::set sorts and merges equal indexes. Two nodes in one tile therefore give one entry,
  // matching the sorted lists the records keep.
  std::set<Uint31_Index> node_idxs, way_idxs;  // in the order the records keep
  std::string type;
  uint64_t ref = 0;
  while (line >> type && type != "|" && line >> ref) {
    if (type == "n") {
      bool present = false;
      Quad_Coord coord;
      read_position(line, present, coord);
      // A node absent at the date adds neither to the index nor to the lists.
      if (!present) continue;
      members.push_back(coord.upper_word);
      node_idxs.insert(Uint31_Index(coord.upper_word));
    } else if (type == "w") {
      auto way = ways.find(ref);
      // A way member the outside view does not list at this date is skipped the same way.
      if (way == ways.end()) continue;
      members.push_back(way->second.index);
      way_idxs.insert(Uint31_Index(way->second.index));
    }
  }
  Shape shape;
  shape.index = calc_index(members);
  shape.version_and_tags = rest_of(line);
  // Index lists are kept only by compound relations; under a simple index they stay empty.
  if (is_compound(shape.index)) {
    for (const Uint31_Index& index : node_idxs) shape.node_idxs.push_back(index.value);
    for (const Uint31_Index& index : way_idxs) shape.way_idxs.push_back(index.value);
  }
  return shape;
}

// The outside view per date text, or an empty map when it cannot be had.
std::map<std::string, Dated> outside_states(const std::string& history_file,
                                            const std::string& scratch,
                                            const std::vector<std::string>& dates) {
  // Paths are put in single quotes for the shell, and each date text is passed as its own
  // argument.
  std::string command = std::string(TESSEL_SYSTEM_PYTHON) + " '" + kTestDir +
                        "/dated_shapes.py' '" + history_file + "' '" + scratch + "'";
  for (const std::string& date : dates) command += " " + date;
  std::string output;
  // stderr is discarded. If popen itself fails, output stays empty and so does the returned map.
  if (FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r")) {
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
    // A failing script yields an empty map, which SetUp turns into a skipped test instead of a
    // failure.
    if (pclose(pipe) != 0) return {};
  }
  std::map<std::string, Dated> states;
  Dated* state = nullptr;
  std::istringstream lines(output);
  std::string text;
  while (std::getline(lines, text)) {
    std::istringstream line(text);
    std::string kind;
    line >> kind;
    // A "date <text>" line opens the section that the following w/r lines fill. The text is the
    // same key the fixture's `dates` map uses.
    if (kind == "date") {
      line >> kind;
      state = &states[kind];
      continue;
    }
    uint64_t id = 0;
    line >> id;
    // Element lines seen before any date line are dropped.
    if (!state) continue;
    // Ways come before relations, which need the ways' indexes.
    if (kind == "w") state->ways[id] = expected_way(line);
    if (kind == "r") state->relations[id] = expected_relation(line, state->ways);
  }
  return states;
}

// The fixture builds one database for the whole suite. It fills `dates` with every version date
// and the second before it, and `outside` with the time filter's view at each of them. If the
// history cannot be made or read, `outside` stays empty and every test is skipped.
class Moving_Nodes : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    db = new Built_Database();
    const std::string file = db->dir.file("moving.osh");
    const std::string command = std::string(TESSEL_SYSTEM_PYTHON) + " '" + kTestDir +
                                "/moving_nodes.py' '" + file + "' 2>/dev/null";
    // Returning early leaves `outside` empty; SetUp then skips each test.
    if (std::system(command.c_str()) != 0 || !Built_Database::osmium_usable()) return;
    db->build_from_file(file);

    std::set<uint64_t> version_dates;
    // All versions of all element kinds are used, so node moves alone also produce dates.
    for (const auto& v : db->input.nodes) version_dates.insert(v.timestamp);
    for (const auto& v : db->input.ways) version_dates.insert(v.timestamp);
    for (const auto& v : db->input.relations) version_dates.insert(v.timestamp);
    std::vector<std::string> texts = {"now"};
    for (uint64_t date : version_dates) {
      // The second before each version date shows the state just before the change, next to the
      // state at it.
      for (uint64_t d : {History_Database::second_before(date), date}) {
        // emplace keeps the first entry for a repeated text. `texts` may repeat a date, but the
        // script's output is keyed by text, so repeats collapse.
        dates->emplace(Timestamp(d).str(), d);
        texts.push_back(Timestamp(d).str());
      }
    }
    // "now" maps to Timestamp::NOW, which the collectors read as the current state.
    dates->emplace("now", Timestamp::NOW);
    *outside = outside_states(db->osm_file, db->dir.file(""), texts);
  }
  // The maps are only cleared, not deleted; they are allocated once for the program at their
  // definitions.
  static void TearDownTestSuite() {
    delete db;
    dates->clear();
    outside->clear();
  }

  void SetUp() override {
    if (outside->empty()) GTEST_SKIP() << "pyosmium or osmium time-filter not usable";
  }

  // The shapes of the set; with their positions, versions and tags when
  // asked.
  static Dated shapes_of(Set& set, bool in_full) {
    // Builds the Shapes of a collected set. With `in_full`, positions come from a geometry store
    // over every way and version and tags from the context; without it only index and record are
    // meaningful.
    Named_Statement stmt("test", 1);
    Set_With_Context context;
    if (in_full) context.prefetch(Set_Usage::TAGS | Set_Usage::META, set, stmt, *db->rman);
    std::map<Uint31_Index, std::vector<Attic<Way_Skeleton>>> all_ways;
    if (in_full) {
      // The geometry store gets both attic and current ways. Current ones are stamped NOW so they
      // resolve against current node positions. Without `in_full` it gets none.
      all_ways = set.attic_ways;
      for (const auto& entry : set.ways)
        for (const Way_Skeleton& way : entry.second)
          all_ways[entry.first].emplace_back(way, Timestamp::NOW);
    }
    const Way_Geometry_Store positions(all_ways, stmt, *db->rman);

    Dated found;
    auto add = [&](std::map<uint64_t, Shape>& shapes, const auto& elements) {
      for (const auto& entry : elements)
        for (const auto& element : entry.second) {
          Shape shape;
          // The index is the map key the set was collected under, not one recomputed from the
          // record.
          shape.index = entry.first.value;
          add_record(element, shape);
          // The as_way overloads select at compile time; relations get no positions.
          if (const auto* way = as_way(element)) {
            shape.positions = positions.get_geometry(*way);
          }
          shape.positions_known = in_full;
          shape.version_and_tags_known = in_full;
          if (in_full)
            shape.version_and_tags = version_and_tags(context.get_context(entry.first, element));
          // An id present twice, for example as current and as attic, fails here instead of
          // silently overwriting.
          EXPECT_TRUE(shapes.emplace(element.id.value, shape).second) << element.id.value;
        }
    };
    add(found.ways, set.ways);
    add(found.ways, set.attic_ways);
    add(found.relations, set.relations);
    add(found.relations, set.attic_relations);
    return found;
  }

  // These overloads let the single generic lambda fill the record fields of either element kind.
  static void add_record(const Way_Skeleton& way, Shape& shape) { shape.stored = way.geometry; }
  static void add_record(const Relation_Skeleton& relation, Shape& shape) {
    for (const Uint31_Index& index : relation.node_idxs) shape.node_idxs.push_back(index.value);
    for (const Uint31_Index& index : relation.way_idxs) shape.way_idxs.push_back(index.value);
  }
  static const Way_Skeleton* as_way(const Way_Skeleton& way) { return &way; }
  static const Way_Skeleton* as_way(const Relation_Skeleton&) { return nullptr; }

  template <typename Context>
  static std::string version_and_tags(const Context& context) {
    std::string text;
    if (context.meta)
      text = "v" + std::to_string(context.meta->version) + " c" +
             std::to_string(context.meta->changeset);
    Tag_List tags;
    if (context.tags) tags = *context.tags;
    // Sorting the pairs orders tags by key (then value), as the outside view prints them.
    std::sort(tags.begin(), tags.end());
    for (const auto& tag : tags) text += " " + tag.first + "=" + tag.second;
    return text;
  }

  // The ways and relations valid at `date`, read only under the indexes
  // the id maps give for their ids.
  static Set collect_by_id(uint64_t date) {
    Named_Statement stmt("test", 1);
    Resource_Manager& rman = *db->rman;
    rman.set_desired_timestamp(date);
    std::vector<Uint32_Index> way_ids, relation_ids;
    // Ids are narrowed to 32 bits. `db->input` may list an id once per version, so the lookup can
    // see repeats.
    for (const auto& way : db->input.ways) way_ids.push_back(Uint32_Index(uint32_t(way.id)));
    for (const auto& relation : db->input.relations)
      relation_ids.push_back(Uint32_Index(uint32_t(relation.id)));
    // Each id is mapped to the indexes its element has been stored under. Only those indexes are
    // read, which is what this collection tests.
    const auto way_indexes = get_indexes_<Uint31_Index, Way_Skeleton>(way_ids, rman);
    const auto relation_indexes = get_indexes_<Uint31_Index, Relation_Skeleton>(relation_ids, rman);
    Set set;
    collect_items_discrete_by_timestamp(&stmt, rman, way_indexes, all_elements<Way_Skeleton>(),
                                        date, set.ways, set.attic_ways);
    collect_items_discrete_by_timestamp(&stmt, rman, relation_indexes,
                                        all_elements<Relation_Skeleton>(), date, set.relations,
                                        set.attic_relations);
    // Collection by timestamp alone can leave current or attic versions that are not valid at
    // `date`; this filter must run before comparing.
    filter_attic_elements(rman, date, set.ways, set.attic_ways);
    filter_attic_elements(rman, date, set.relations, set.attic_relations);
    return set;
  }

  static Built_Database* db;
  // Heap-allocated so that SetUpTestSuite can fill them and TearDownTestSuite only clears them.
  static std::map<std::string, uint64_t>* dates;
  static std::map<std::string, Dated>* outside;
};

Built_Database* Moving_Nodes::db = nullptr;
std::map<std::string, uint64_t>* Moving_Nodes::dates = new std::map<std::string, uint64_t>();
std::map<std::string, Dated>* Moving_Nodes::outside = new std::map<std::string, Dated>();

// Guards the fixture: without these changes the database would not be put
// to the test.
TEST_F(Moving_Nodes, NodesMoveUnderUnchangedWaysAndRelations) {
  // Collects, per id, the distinct indexes, stored positions and index lists seen over all dates.
  // This shows the generated history really moves nodes under unchanged elements.
  std::map<uint64_t, std::set<uint32_t>> way_indexes;
  std::map<uint64_t, std::set<std::vector<Quad_Coord>>> way_stored;
  std::map<uint64_t, std::set<std::vector<uint32_t>>> relation_lists;
  for (const auto& state : *outside) {
    for (const auto& way : state.second.ways) {
      way_indexes[way.first].insert(way.second.index);
      way_stored[way.first].insert(way.second.stored);
    }
    for (const auto& relation : state.second.relations) {
      std::vector<uint32_t> lists = relation.second.node_idxs;
      // The 0 separates the node list from the way list, so that, for example, {a}{} and {}{a}
      // differ.
      lists.push_back(0);
      lists.insert(lists.end(), relation.second.way_idxs.begin(), relation.second.way_idxs.end());
      relation_lists[relation.first].insert(lists);
    }
  }
  const std::set<uint32_t>& way_1 = way_indexes[1];
  // Some dates must give way 1 a compound index and others a simple one.
  EXPECT_TRUE(std::any_of(way_1.begin(), way_1.end(), is_compound) &&
              !std::all_of(way_1.begin(), way_1.end(), is_compound))
      << "way 1 moves between its tile and a compound index";
  EXPECT_GE(way_indexes[2].size(), 3u) << "way 2 leaves its tile";
  EXPECT_EQ(way_indexes[3].size(), 1u) << "way 3 keeps its compound index";
  EXPECT_GE(way_stored[3].size(), 4u) << "way 3's stored positions change";
  EXPECT_GE(relation_lists[1].size(), 3u) << "relation 1's index lists change";
  EXPECT_GE(relation_lists[2].size(), 2u) << "relation 2's index lists change";
}

// A way's or relation's record as stored, without the positions of its
// nodes, which a simple index does not keep.
std::vector<uint64_t> record_of(const Shape& shape) {
  // Zeros separate the stored positions, node list and way list, so that shifting entries between
  // parts changes the record.
  std::vector<uint64_t> record = {shape.index};
  for (const Quad_Coord& c : shape.stored) record.insert(record.end(), {c.upper_word, c.lower_word});
  record.push_back(0);
  record.insert(record.end(), shape.node_idxs.begin(), shape.node_idxs.end());
  record.push_back(0);
  record.insert(record.end(), shape.way_idxs.begin(), shape.way_idxs.end());
  return record;
}

// (date, id) of every element whose record changes from the state before.
std::set<std::pair<uint64_t, uint64_t>> record_changes(
    const std::vector<std::pair<uint64_t, const std::map<uint64_t, Shape>*>>& states) {
  std::set<std::pair<uint64_t, uint64_t>> changes;
  // The states must already be sorted by date; the first has no predecessor and yields no change.
  for (size_t i = 1; i < states.size(); ++i) {
    const auto& before = *states[i - 1].second;
    const auto& after = *states[i].second;
    for (const auto& element : after) {
      auto old = before.find(element.first);
      if (old == before.end() || record_of(old->second) != record_of(element.second))
        changes.emplace(states[i].first, element.first);
    }
    // An element that disappears from one date to the next also counts as a change at that date.
    for (const auto& element : before)
      if (!after.count(element.first)) changes.emplace(states[i].first, element.first);
  }
  return changes;
}

template <typename Version>
void add_versions(const std::vector<Version>& versions,
                  std::set<std::pair<uint64_t, uint64_t>>& changes) {
  for (const Version& version : versions) changes.emplace(version.timestamp, version.id);
}

std::set<std::pair<uint64_t, uint64_t>> stored_changes(const std::string& db_dir,
                                                       const File_Properties* kind) {
  std::set<std::pair<uint64_t, uint64_t>> changes;
  // Reads every (time, id) entry of the change log file, in whatever order the file holds them.
  flat_scan<Timestamp, Change_Entry<Uint32_Index>>(
      db_dir, kind, [&changes](const Timestamp& time, const Change_Entry<Uint32_Index>& entry) {
        changes.emplace(time.timestamp, entry.elem_id.value);
      });
  return changes;
}

// The change logs list every version and every change of a record that a
// node move causes, and nothing else.
TEST_F(Moving_Nodes, ChangeLogsListEveryChangeOfARecord) {
  std::vector<std::pair<uint64_t, const std::map<uint64_t, Shape>*>> ways, relations;
  for (const auto& date : *dates) {
    // NOW is not a date a change log can record.
    if (date.second == Timestamp::NOW) continue;
    ways.emplace_back(date.second, &outside->at(date.first).ways);
    relations.emplace_back(date.second, &outside->at(date.first).relations);
  }
  // Sorted by the numeric date, since `dates` orders by text.
  std::sort(ways.begin(), ways.end());
  std::sort(relations.begin(), relations.end());
  auto expected_ways = record_changes(ways);
  // Every new version is logged at its own timestamp in addition to record changes caused by node
  // moves; the sets merge the overlapping entries.
  add_versions(db->input.ways, expected_ways);
  auto expected_relations = record_changes(relations);
  add_versions(db->input.relations, expected_relations);
  EXPECT_EQ(stored_changes(db->db_dir, attic_settings().WAY_CHANGELOG), expected_ways);
  EXPECT_EQ(stored_changes(db->db_dir, attic_settings().RELATION_CHANGELOG), expected_relations);
}

TEST_F(Moving_Nodes, CollectedShapesEqualTheTimeFilterAtEachDate) {
  for (const auto& date : *dates) {
    const auto expected = outside->find(date.first);
    ASSERT_NE(expected, outside->end()) << date.first;
    Set all = collect_everything_at(*db->rman, date.second);
    // The full scan compares positions, versions and tags; the by-id read compares only index and
    // records, as its Shapes mark the rest unknown.
    expect_same(shapes_of(all, true), expected->second, "over whole files at " + date.first + ":");
    Set by_id = collect_by_id(date.second);
    expect_same(shapes_of(by_id, false), expected->second, "by id at " + date.first + ":");
    EXPECT_TRUE(db->errors.runtime_errors.empty())
        << date.first << ": " << db->errors.runtime_errors.front();
  }
}

}  // namespace
