#include "elements/keep_matching_skeletons.h"

#include <algorithm>

void keep_matching_skeletons(std::vector<Node>& result,
                             const std::map<Uint32_Index, std::vector<Node_Skeleton>>& current,
                             const std::map<Uint32_Index, std::vector<Attic<Node_Skeleton>>>& attic,
                             uint64_t timestamp) {
  const auto best = tessel::keep_detail::best_expiries(current, attic, timestamp);
  result.clear();
  for (const auto& entry : current)
    for (const Node_Skeleton& element : entry.second)
      if (best.at(element.id) == Timestamp::NOW)
        result.emplace_back(element.id, Quad_Coord(entry.first.value, element.lower_word));
  for (const auto& entry : attic)
    for (const Attic<Node_Skeleton>& element : entry.second)
      if (best.at(element.id) == element.timestamp)
        result.emplace_back(element.id, Quad_Coord(entry.first.value, element.lower_word));
  std::sort(result.begin(), result.end(), Node_Comparator_By_Id());
}
