// The downward expansion of every relation and way of a synthetic town
// with history reaches exactly the nodes and member ways that osmium's
// time filter shows referenced at each date.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "elements/add_nw_member_objects.h"
#include "elements/collect_items_by_timestamp.h"
#include "elements/filter_attic_elements.h"
#include "elements/predicates.h"
#include "tests/elements/element_state.h"
#include "tests/elements/history_database.h"

namespace {

using namespace tessel::db_builder;
using tessel::element_state::all_elements;

using Positions = std::map<uint64_t, std::pair<uint32_t, uint32_t>>;

template <typename Node>
void add_positions(Positions& positions, const std::map<Uint32_Index, std::vector<Node>>& nodes) {
  for (const auto& entry : nodes)
    for (const Node& node : entry.second) {
      const Quad_Coord coord(entry.first.value, node.lower_word);
      EXPECT_TRUE(
          positions.emplace(node.id.value, std::make_pair(decode_ilat(coord), decode_ulon(coord)))
              .second)
          << "node " << node.id.value << " twice";
    }
}

template <typename Index, typename Element>
void add_ids(std::set<uint64_t>& ids, const std::map<Index, std::vector<Element>>& elements) {
  for (const auto& entry : elements)
    for (const Element& element : entry.second) ids.insert(element.id.value);
}

// What the state's relations and ways reference and the state holds.
void expected_reach(const Osm_Data& state, Positions& nodes, std::set<uint64_t>& member_ways) {
  std::map<uint64_t, std::pair<uint32_t, uint32_t>> known;
  for (const auto& node : state.nodes) known[node.id] = {node.ilat, node.ulon};
  std::set<uint64_t> ways;
  for (const auto& way : state.ways) ways.insert(way.id);
  auto reach = [&](uint64_t id) {
    auto it = known.find(id);
    if (it != known.end()) nodes.insert(*it);
  };
  for (const auto& way : state.ways)
    for (uint64_t nd : way.nds) reach(nd);
  for (const auto& relation : state.relations)
    for (const Member& member : relation.members) {
      if (member.type == Relation_Entry::NODE) reach(member.ref);
      if (member.type == Relation_Entry::WAY && ways.count(member.ref))
        member_ways.insert(member.ref);
    }
}

TEST(Member_Town, DownwardExpansionReachesWhatTheTimeFilterShows) {
  History_Database db;
  const std::vector<uint64_t> dates = db.version_dates();
  ASSERT_GT(dates.size(), 8u);
  const std::vector<uint64_t> table = {Timestamp::NOW, dates[dates.size() / 4],
                                       History_Database::second_before(dates[dates.size() / 2]),
                                       dates[dates.size() * 3 / 4]};
  Named_Statement stmt("town", 1);
  size_t historic_nodes = 0;
  for (uint64_t date : table) {
    // The last version date shows the current data.
    Osm_Data state;
    if (!db.osmium_state(date == Timestamp::NOW ? dates.back() : date, state))
      GTEST_SKIP() << "osmium time-filter not usable";

    db.rman->set_desired_timestamp(date);
    Set input;
    collect_items_flat_by_timestamp(stmt, *db.rman, all_elements<Way_Skeleton>(), input.ways,
                                    input.attic_ways);
    collect_items_flat_by_timestamp(stmt, *db.rman, all_elements<Relation_Skeleton>(),
                                    input.relations, input.attic_relations);
    filter_attic_elements(*db.rman, date, input.ways, input.attic_ways);
    filter_attic_elements(*db.rman, date, input.relations, input.attic_relations);

    Set output;
    add_nw_member_objects(*db.rman, &stmt, input, output, nullptr, nullptr);
    std::set<uint64_t> historic;
    add_ids(historic, output.attic_nodes);
    historic_nodes += historic.size();

    Positions expected_nodes;
    std::set<uint64_t> expected_ways;
    expected_reach(state, expected_nodes, expected_ways);
    Positions found;
    add_positions(found, output.nodes);
    add_positions(found, output.attic_nodes);
    std::set<uint64_t> ways;
    add_ids(ways, output.ways);
    add_ids(ways, output.attic_ways);

    const std::string what = date == Timestamp::NOW ? "now" : Timestamp(date).str();
    EXPECT_GT(expected_nodes.size(), 100u) << what;
    EXPECT_FALSE(expected_ways.empty()) << what;
    EXPECT_EQ(found, expected_nodes) << what;
    EXPECT_EQ(ways, expected_ways) << what;
  }
  EXPECT_GT(historic_nodes, 0u) << "no date reached back into the history files";
}

}  // namespace
