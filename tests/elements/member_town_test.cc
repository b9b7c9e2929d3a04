// Member resolution on a synthetic town with history, against osmium's
// time filter at several dates: the downward expansion of every relation
// and way, and the ways of given nodes.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "elements/add_nw_member_objects.h"
#include "elements/collect_ways.h"
#include "elements/collect_items.h"
#include "elements/collect_items_by_timestamp.h"
#include "elements/filter_attic_elements.h"
#include "elements/predicates.h"
#include "tests/elements/element_state.h"
#include "tests/elements/history_database.h"

namespace {

using namespace tessel::db_builder;
using tessel::element_state::all_elements;

using Positions = std::map<uint64_t, std::pair<uint32_t, uint32_t>>;

// Compares member resolution on History_Database with osmium's time-filtered view, at NOW and at
// three dates inside the history. add_ids flattens result maps into id sets. add_positions also
// decodes each node's coordinate from its tile index and lower word, and fails if a node id
// appears twice. expected_reach computes from the filtered state which nodes and ways its ways and
// relations reference, counting only those the state holds. The suite shares one database; each
// test sets the manager's date before collecting and skips if osmium cannot produce the state.
template <typename Node>
void add_positions(Positions& positions, const std::map<Uint32_Index, std::vector<Node>>& nodes) {
  for (const auto& entry : nodes)
    for (const Node& node : entry.second) {
      // The tile index and lower word together give the full coordinate, decoded to the ilat/ulon
      // pair that the state also holds.
      const Quad_Coord coord(entry.first.value, node.lower_word);
      // emplace keeps the first entry, so a node found both in current and in historic output
      // fails here.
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
  // References to nodes the state lacks are ignored, so dangling members never enter the
  // expectation.
  auto reach = [&](uint64_t id) {
    auto it = known.find(id);
    if (it != known.end()) nodes.insert(*it);
  };
  for (const auto& way : state.ways)
    for (uint64_t nd : way.nds) reach(nd);
  for (const auto& relation : state.relations)
    for (const Member& member : relation.members) {
      if (member.type == Relation_Entry::NODE) reach(member.ref);
      // Way members count only when the state holds the way. Nodes of ways and node members are
      // reached, but relation members are not followed.
      if (member.type == Relation_Entry::WAY && ways.count(member.ref))
        member_ways.insert(member.ref);
    }
}

class Member_Town : public testing::Test {
 protected:
  static void SetUpTestSuite() { town = new History_Database(); }
  static void TearDownTestSuite() { delete town; }

  // Now, and three dates inside the history.
  static std::vector<uint64_t> table() {
    const std::vector<uint64_t> dates = town->version_dates();
    EXPECT_GT(dates.size(), 8u);
    // The middle pick is one second before a version date, so the table includes a moment that is
    // not itself a version date.
    return {Timestamp::NOW, dates[dates.size() / 4],
            History_Database::second_before(dates[dates.size() / 2]),
            dates[dates.size() * 3 / 4]};
  }

  // The last version date shows the current data.
  static bool state_at(uint64_t date, Osm_Data& state) {
    return town->osmium_state(date == Timestamp::NOW ? town->version_dates().back() : date,
                              state);
  }

  static History_Database* town;
};

History_Database* Member_Town::town = nullptr;

TEST_F(Member_Town, DownwardExpansionReachesWhatTheTimeFilterShows) {
  History_Database& db = *town;
  Named_Statement stmt("town", 1);
  size_t historic_nodes = 0;
  for (uint64_t date : table()) {
    Osm_Data state;
    if (!state_at(date, state)) GTEST_SKIP() << "osmium time-filter not usable";

    // The date is set before collecting, so both the current and the historic reads use it.
    db.rman->set_desired_timestamp(date);
    Set input;
    collect_items_flat_by_timestamp(stmt, *db.rman, all_elements<Way_Skeleton>(), input.ways,
                                    input.attic_ways);
    collect_items_flat_by_timestamp(stmt, *db.rman, all_elements<Relation_Skeleton>(),
                                    input.relations, input.attic_relations);
    // The collected ways and relations are filtered against the same date before the expansion.
    filter_attic_elements(*db.rman, date, input.ways, input.attic_ways);
    filter_attic_elements(*db.rman, date, input.relations, input.attic_relations);

    Set output;
    add_nw_member_objects(*db.rman, &stmt, input, output, nullptr, nullptr);
    std::set<uint64_t> historic;
    add_ids(historic, output.attic_nodes);
    // Summed over all dates so that the check after the loop can require that some date reached
    // historic nodes.
    historic_nodes += historic.size();

    Positions expected_nodes;
    std::set<uint64_t> expected_ways;
    expected_reach(state, expected_nodes, expected_ways);
    Positions found;
    // Current and historic nodes merge into one position map, compared as a whole with the
    // expectation.
    add_positions(found, output.nodes);
    add_positions(found, output.attic_nodes);
    std::set<uint64_t> ways;
    add_ids(ways, output.ways);
    add_ids(ways, output.attic_ways);

    const std::string what = date == Timestamp::NOW ? "now" : Timestamp(date).str();
    // Lower bounds keep the comparison from passing on trivially small data.
    EXPECT_GT(expected_nodes.size(), 100u) << what;
    EXPECT_FALSE(expected_ways.empty()) << what;
    EXPECT_EQ(found, expected_nodes) << what;
    EXPECT_EQ(ways, expected_ways) << what;
  }
  EXPECT_GT(historic_nodes, 0u) << "no date reached back into the history files";
}

// The ways that hold every seventh node valid at a date.
TEST_F(Member_Town, WaysOfNodesAreTheWaysHoldingThem) {
  Named_Statement stmt("town", 1);
  for (uint64_t date : table()) {
    Osm_Data state;
    if (!state_at(date, state)) GTEST_SKIP() << "osmium time-filter not usable";
    town->rman->set_desired_timestamp(date);
    const bool now = date == Timestamp::NOW;
    Set all;
    // At NOW only current nodes are read; at other dates both maps are read and then filtered to
    // the date.
    if (now) {
      collect_items_flat(stmt, *town->rman, osm_base_settings().NODES,
                         all_elements<Node_Skeleton>(), all.nodes);
    } else {
      collect_items_flat_by_timestamp(stmt, *town->rman, all_elements<Node_Skeleton>(),
                                      all.nodes, all.attic_nodes);
      filter_attic_elements(*town->rman, date, all.nodes, all.attic_nodes);
    }
    Set picked;
    std::set<uint64_t> picked_ids;
    // k runs across current and then historic nodes, so every seventh node overall is picked,
    // whichever map holds it.
    size_t k = 0;
    for (const auto& entry : all.nodes)
      for (const Node_Skeleton& node : entry.second)
        if (k++ % 7 == 0) {
          picked.nodes[entry.first].push_back(node);
          picked_ids.insert(node.id.value);
        }
    for (const auto& entry : all.attic_nodes)
      for (const Attic<Node_Skeleton>& node : entry.second)
        if (k++ % 7 == 0) {
          picked.attic_nodes[entry.first].push_back(node);
          picked_ids.insert(node.id.value);
        }

    Set found;
    // The current-only collect_ways overload serves NOW; the other also takes historic nodes and
    // fills historic ways.
    if (now)
      collect_ways(stmt, *town->rman, picked.nodes, nullptr, found.ways);
    else
      collect_ways(stmt, *town->rman, picked.nodes, picked.attic_nodes, nullptr, found.ways,
                   found.attic_ways);
    std::set<uint64_t> ways;
    add_ids(ways, found.ways);
    add_ids(ways, found.attic_ways);

    std::set<uint64_t> expected;
    // The expected ways are those of the filtered state that list any picked node.
    for (const auto& way : state.ways)
      for (uint64_t nd : way.nds)
        if (picked_ids.count(nd)) expected.insert(way.id);
    const std::string what = now ? "now" : Timestamp(date).str();
    EXPECT_FALSE(expected.empty()) << what;
    EXPECT_EQ(ways, expected) << what;
  }
}

}  // namespace
