// The elements, tags and metadata collected at a table of dates equal the
// state that osmium's time filter gives for those dates, and the current
// data equals the newest versions of the input.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "elements/collect_items.h"
#include "elements/collect_items_by_timestamp.h"
#include "elements/filter_attic_elements.h"
#include "elements/predicates.h"
#include "elements/set_with_context.h"
#include "query/evaluation_context.h"
#include "tests/elements/history_database.h"

namespace {

using namespace tessel::db_builder;

// What one element looks like at a date: its geometry or members, tags
// sorted by key, and (version, timestamp, changeset, user id).
struct Element_State {
  std::vector<uint64_t> shape;
  Tag_List tags;
  std::tuple<uint32_t, uint64_t, uint32_t, uint32_t> meta;

  bool operator==(const Element_State& rhs) const {
    return shape == rhs.shape && tags == rhs.tags && meta == rhs.meta;
  }
};
using State = std::map<uint64_t, Element_State>;

std::ostream& operator<<(std::ostream& out, const Element_State& state) {
  out << "shape";
  for (uint64_t v : state.shape) out << " " << v;
  out << " tags";
  for (const auto& tag : state.tags) out << " " << tag.first << "=" << tag.second;
  out << " v" << std::get<0>(state.meta) << " t" << std::get<1>(state.meta) << " c"
      << std::get<2>(state.meta) << " u" << std::get<3>(state.meta);
  return out;
}

template <typename Version>
Element_State expected_common(const Version& version) {
  Element_State state;
  state.tags = version.tags;
  std::sort(state.tags.begin(), state.tags.end());
  state.meta = {version.version, version.timestamp, version.changeset, version.user_id};
  return state;
}

std::vector<uint64_t> shape_of(const Node_Version& v) { return {v.ilat, v.ulon}; }
std::vector<uint64_t> shape_of(const Way_Version& v) { return v.nds; }
std::vector<uint64_t> shape_of(const Relation_Version& v) {
  std::vector<uint64_t> shape;
  for (const Member& m : v.members) {
    shape.push_back(m.type);
    shape.push_back(m.ref);
  }
  return shape;
}

// The visible versions that are the newest of their element in `versions`.
template <typename Version>
State expected_state(const std::vector<Version>& versions) {
  State state;
  for (size_t i = 0; i < versions.size(); ++i) {
    if (i + 1 < versions.size() && versions[i + 1].id == versions[i].id) continue;
    if (!versions[i].visible) continue;
    Element_State element = expected_common(versions[i]);
    element.shape = shape_of(versions[i]);
    state[versions[i].id] = element;
  }
  return state;
}

std::vector<uint64_t> shape_of(const Uint32_Index& index, const Node_Skeleton& node) {
  const Quad_Coord coord(index.value, node.lower_word);
  return {decode_ilat(coord), decode_ulon(coord)};
}
std::vector<uint64_t> shape_of(const Uint31_Index&, const Way_Skeleton& way) {
  std::vector<uint64_t> shape;
  for (const Uint64& nd : way.nds) shape.push_back(nd.value);
  return shape;
}
std::vector<uint64_t> shape_of(const Uint31_Index&, const Relation_Skeleton& relation) {
  std::vector<uint64_t> shape;
  for (const Relation_Entry& m : relation.members) {
    shape.push_back(m.type);
    shape.push_back(m.ref.value);
  }
  return shape;
}

// Adds every element of the map, as the set context describes it.
template <typename Index, typename Element>
void add_state(State& state, const std::map<Index, std::vector<Element>>& items,
               const Set_With_Context& context) {
  for (const auto& entry : items)
    for (const Element& element : entry.second) {
      const auto with_context = context.get_context(entry.first, element);
      Element_State found;
      found.shape = shape_of(entry.first, element);
      if (with_context.tags) found.tags = *with_context.tags;
      std::sort(found.tags.begin(), found.tags.end());
      if (with_context.meta)
        found.meta = {with_context.meta->version, with_context.meta->timestamp,
                      with_context.meta->changeset, with_context.meta->user_id};
      EXPECT_TRUE(state.emplace(element.id.value, found).second)
          << "element " << element.id.value << " collected twice";
    }
}

template <typename Skeleton>
using All = Not_Predicate<Skeleton, Id_Predicate<Skeleton>>;

template <typename Skeleton>
All<Skeleton> all_elements() {
  static const std::vector<typename Skeleton::Id_Type> none;
  return All<Skeleton>(Id_Predicate<Skeleton>(none));
}

class History_Oracle : public testing::Test {
 protected:
  static void SetUpTestSuite() { db = new History_Database(); }
  static void TearDownTestSuite() { delete db; }

  // Collects everything at `date` the way statements do for a past date.
  static Set collect_at(uint64_t date) {
    Named_Statement stmt("test", 1);
    Resource_Manager& rman = *db->rman;
    rman.set_desired_timestamp(date);
    Set set;
    collect_items_flat_by_timestamp(stmt, rman, all_elements<Node_Skeleton>(), set.nodes,
                                    set.attic_nodes);
    collect_items_flat_by_timestamp(stmt, rman, all_elements<Way_Skeleton>(), set.ways,
                                    set.attic_ways);
    collect_items_flat_by_timestamp(stmt, rman, all_elements<Relation_Skeleton>(),
                                    set.relations, set.attic_relations);
    filter_attic_elements(rman, date, set.nodes, set.attic_nodes);
    filter_attic_elements(rman, date, set.ways, set.attic_ways);
    filter_attic_elements(rman, date, set.relations, set.attic_relations);
    return set;
  }

  static void expect_states(const Set& set, const Osm_Data& expected, const std::string& what) {
    Named_Statement stmt("test", 1);
    Set_With_Context context;
    context.prefetch(Set_Usage::TAGS | Set_Usage::META, set, stmt, *db->rman);
    State nodes, ways, relations;
    add_state(nodes, set.nodes, context);
    add_state(nodes, set.attic_nodes, context);
    add_state(ways, set.ways, context);
    add_state(ways, set.attic_ways, context);
    add_state(relations, set.relations, context);
    add_state(relations, set.attic_relations, context);
    EXPECT_EQ(nodes, expected_state(expected.nodes)) << "nodes " << what;
    EXPECT_EQ(ways, expected_state(expected.ways)) << "ways " << what;
    EXPECT_EQ(relations, expected_state(expected.relations)) << "relations " << what;
  }

  static History_Database* db;
};

History_Database* History_Oracle::db = nullptr;

TEST_F(History_Oracle, CurrentDataEqualsTheNewestVersions) {
  Named_Statement stmt("test", 1);
  Set set;
  const auto& base = osm_base_settings();
  collect_items_flat(stmt, *db->rman, base.NODES, all_elements<Node_Skeleton>(), set.nodes);
  collect_items_flat(stmt, *db->rman, base.WAYS, all_elements<Way_Skeleton>(), set.ways);
  collect_items_flat(stmt, *db->rman, base.RELATIONS, all_elements<Relation_Skeleton>(),
                     set.relations);
  expect_states(set, db->input, "now");
}

TEST_F(History_Oracle, StateAtEachDateEqualsTheTimeFilter) {
  const std::vector<uint64_t> dates = db->version_dates();
  ASSERT_GT(dates.size(), 8u);
  // Dates of versions (a version made at the date exists at it), the second
  // before them, the first and last dates and one before all data.
  std::vector<uint64_t> table = {History_Database::second_before(dates.front()), dates.front(),
                                 dates.back()};
  for (size_t k = 1; k < 8; ++k) {
    const uint64_t date = dates[dates.size() * k / 8];
    table.push_back(date);
    table.push_back(History_Database::second_before(date));
  }
  size_t historic = 0;
  for (uint64_t date : table) {
    Osm_Data expected;
    if (!db->osmium_state(date, expected)) GTEST_SKIP() << "osmium time-filter not usable";
    const Set set = collect_at(date);
    for (const auto& entry : set.attic_nodes) historic += entry.second.size();
    for (const auto& entry : set.attic_ways) historic += entry.second.size();
    for (const auto& entry : set.attic_relations) historic += entry.second.size();
    if (date >= dates[dates.size() / 8]) EXPECT_FALSE(expected.nodes.empty());
    expect_states(set, expected, "at " + Timestamp(date).str());
  }
  EXPECT_GT(historic, 0u) << "no date reached back into the history files";
  EXPECT_TRUE(db->errors.runtime_errors.empty()) << db->errors.runtime_errors.front();
}

}  // namespace
