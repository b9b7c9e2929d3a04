/*
 * Finds each requested node's position as it stood at the request's date. nodes_at_date reads
 * current and historic versions of the listed ids in the given ranges into two maps.
 * visible_nodes_at_date keeps one version per node, clears both maps and refills them with only
 * the kept versions, then lets filter_attic_elements drop those not visible at the date. The
 * remaining versions become Node records sorted by id.
 */
#include "elements/nodes_at_date.h"

#include <algorithm>
#include <cstdint>

#include "elements/collect_items_by_timestamp.h"
#include "elements/collection_context.h"
#include "elements/filter_attic_elements.h"
#include "elements/predicates.h"
#include "storage/timestamp.h"

namespace {

// One version of a node: expiry is Timestamp::NOW for a current version, else the historic
// version's expiry; index and lower_word rebuild its stored position.
struct Candidate {
  Uint64 id;
  uint64_t expiry;
  uint32_t index;
  uint32_t lower_word;

  bool operator<(const Candidate& rhs) const {
    return id < rhs.id || (id == rhs.id && expiry < rhs.expiry);
  }
};

// The nodes valid at the request's date among candidates collected then;
// the maps are used up.
std::vector<Node> visible_nodes_at_date(Collection_Context& rman,
                                        tessel::members::Node_Map& current,
                                        tessel::members::Attic_Node_Map& attic) {
  const uint64_t timestamp = rman.get_desired_timestamp();
  // One candidate per node first, so that the check against deletions and
  // version dates looks at as few as possible: the version valid at the
  // date is the one that expires first after it.
  std::vector<Candidate> candidates;
  for (const auto& entry : current)
    for (const Node_Skeleton& node : entry.second)
      candidates.push_back({node.id, Timestamp::NOW, entry.first.value, node.lower_word});
  // Historic versions that expired at or before the date were not valid then and never become
  // candidates.
  for (const auto& entry : attic)
    for (const Attic<Node_Skeleton>& node : entry.second)
      if (timestamp < node.timestamp)
        candidates.push_back({node.id, node.timestamp, entry.first.value, node.lower_word});
  current.clear();
  attic.clear();
  std::sort(candidates.begin(), candidates.end());
  for (size_t i = 0; i < candidates.size(); ++i) {
    const Candidate& c = candidates[i];
    // After sorting by id and then expiry, only the first candidate of each id is kept; e.g. node
    // 7 with historic versions expiring at 100 and 200 and a date of 50 keeps the one expiring at
    // 100.
    if (i > 0 && candidates[i - 1].id == c.id) continue;
    if (c.expiry == Timestamp::NOW)
      current[Uint32_Index(c.index)].emplace_back(c.id, c.lower_word);
    else
      attic[Uint32_Index(c.index)].emplace_back(Node_Skeleton(c.id, c.lower_word), c.expiry);
  }
  filter_attic_elements(rman, timestamp, current, attic);

  std::vector<Node> nodes;
  nodes.reserve(candidates.size());
  for (const auto& entry : current)
    for (const Node_Skeleton& node : entry.second)
      nodes.emplace_back(node.id, Quad_Coord(entry.first.value, node.lower_word));
  for (const auto& entry : attic)
    for (const Attic<Node_Skeleton>& node : entry.second)
      nodes.emplace_back(node.id, Quad_Coord(entry.first.value, node.lower_word));
  std::sort(nodes.begin(), nodes.end(), Node_Comparator_By_Id());
  return nodes;
}

}  // namespace

std::vector<Node> nodes_at_date(const Statement* stmt, Collection_Context& rman,
                                const tessel::members::Node_Ranges& ranges,
                                const std::vector<Uint64>& ids) {
  tessel::members::Node_Map current;
  tessel::members::Attic_Node_Map attic;
  // With no ranges or no ids nothing is read, and empty maps go on to the filtering.
  if (!ranges.empty() && !ids.empty()) {
    const Id_Predicate<Node_Skeleton> predicate(ids);
    Uint32_Index lower = ranges.begin()->first;
    // The call is repeated while it returns true, getting lower each time, which starts at the
    // first range's start, so reading can resume where it stopped.
    while (collect_items_range_by_timestamp(stmt, rman, ranges, predicate, lower, current,
                                            attic)) {
    }
  }
  return visible_nodes_at_date(rman, current, attic);
}
