#include "elements/nodes_at_date.h"

#include <iterator>

#include "elements/collect_items_by_timestamp.h"
#include "elements/collection_context.h"
#include "elements/filter_attic_elements.h"
#include "elements/keep_matching_skeletons.h"
#include "elements/predicates.h"

namespace {

template <typename Map>
void drop_empty(Map& map) {
  for (auto it = map.begin(); it != map.end();)
    it = it->second.empty() ? map.erase(it) : std::next(it);
}

}  // namespace

std::vector<Node> nodes_at_date(const Statement* stmt, Collection_Context& rman,
                                const tessel::members::Node_Ranges& ranges,
                                const std::vector<Uint64>& ids) {
  tessel::members::Node_Map current;
  tessel::members::Attic_Node_Map attic;
  if (!ranges.empty() && !ids.empty()) {
    const Id_Predicate<Node_Skeleton> predicate(ids);
    Uint32_Index lower = ranges.begin()->first;
    while (collect_items_range_by_timestamp(stmt, rman, ranges, predicate, lower, current,
                                            attic)) {
    }
  }
  return visible_nodes_at_date(rman, current, attic);
}

std::vector<Node> visible_nodes_at_date(Collection_Context& rman,
                                        tessel::members::Node_Map& current,
                                        tessel::members::Attic_Node_Map& attic) {
  const uint64_t timestamp = rman.get_desired_timestamp();
  // One candidate per node first, so that the check against deletions and
  // version dates looks at as few as possible.
  keep_matching_skeletons(current, attic, timestamp);
  // The walk leaves an entry for every index it passed; files are read
  // only at the indexes that hold a candidate.
  drop_empty(current);
  drop_empty(attic);
  filter_attic_elements(rman, timestamp, current, attic);
  std::vector<Node> nodes;
  keep_matching_skeletons(nodes, current, attic, timestamp);
  return nodes;
}
