#ifndef TESSEL_TESTS_QUERY_NODE_SETS_H
#define TESSEL_TESTS_QUERY_NODE_SETS_H

#include <cstdint>
#include <vector>

#include "elements/set.h"

// A set of nodes with the given ids under index 1.
inline Set nodes(std::vector<uint64_t> ids) {
  Set set;
  auto& vec = set.nodes[Uint32_Index(1u)];
  for (uint64_t id : ids) vec.emplace_back(Uint64(id), 0u);
  return set;
}

// The node ids of a set in stored order; none for no set.
inline std::vector<uint64_t> ids(const Set* set) {
  std::vector<uint64_t> result;
  if (!set) return result;
  for (const auto& entry : set->nodes)
    for (const auto& node : entry.second) result.push_back(node.id.value);
  return result;
}

#endif
