#ifndef TESSEL_QUERY_SET_WALK_H
#define TESSEL_QUERY_SET_WALK_H

// Statements that fold or convert a whole set visit its elements in one
// fixed order: nodes, historic nodes, ways, historic ways, relations,
// historic relations, areas, derived elements; within a kind by ascending
// index, within an index in stored order. Results that depend on the order
// (geometry concatenation, derived ids) are then the same on every run.

#include <cstdint>

#include "elements/set.h"

// Calls visit(index, element) for every element of the set.
template <typename Visit>
void for_each_element(const Set& set, Visit&& visit) {
  auto walk = [&](const auto& map) {
    for (const auto& [index, elements] : map)
      for (const auto& element : elements)
        visit(index, element);
  };
  walk(set.nodes);
  walk(set.attic_nodes);
  walk(set.ways);
  walk(set.attic_ways);
  walk(set.relations);
  walk(set.attic_relations);
  walk(set.areas);
  walk(set.deriveds);
}

// The number of elements for_each_element visits.
inline uint64_t element_count(const Set& set) {
  uint64_t total = 0;
  auto add = [&](const auto& map) {
    for (const auto& entry : map)
      total += entry.second.size();
  };
  add(set.nodes);
  add(set.attic_nodes);
  add(set.ways);
  add(set.attic_ways);
  add(set.relations);
  add(set.attic_relations);
  add(set.areas);
  add(set.deriveds);
  return total;
}

#endif
