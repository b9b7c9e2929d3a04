/*
 * Flattens the node versions valid at a timestamp, current and historic alike, into one list,
 * rebuilding each position from the stored index and the element's lower word.
 */
#include "elements/keep_matching_skeletons.h"

#include <algorithm>

void keep_matching_skeletons(std::vector<Node>& result,
                             const std::map<Uint32_Index, std::vector<Node_Skeleton>>& current,
                             const std::map<Uint32_Index, std::vector<Attic<Node_Skeleton>>>& attic,
                             uint64_t timestamp) {
  result.clear();
  const auto add = [&result](const Uint32_Index& index, const Node_Skeleton& element) {
    result.emplace_back(element.id, Quad_Coord(index.value, element.lower_word));
  };
  tessel::keep_detail::for_each_valid(current, attic, timestamp, add, add);
  // The visits come index by index, so the ids are not yet in order.
  std::sort(result.begin(), result.end(), Node_Comparator_By_Id());
}
