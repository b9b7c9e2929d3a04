#ifndef TESSEL_QUERY_SET_WALK_H
#define TESSEL_QUERY_SET_WALK_H

// Statements that loop over, fold, filter or convert a whole set visit its
// elements in one fixed order: nodes, historic nodes, ways, historic ways,
// relations, historic relations, areas, derived elements; within a kind by
// ascending index, within an index in stored order. This differs from the
// storage order of `Set` on purpose (a node's historic versions come before
// any way), and results that depend on the order (geometry concatenation,
// derived ids) are then the same on every run.

#include <cstdint>

#include "elements/set.h"

// Calls visit(map, member) for each map of `set`, where `member` is the
// pointer to that map in `Set`, so the visitor can address the same kind
// in another set.
template <typename Any_Set, typename Visit>
void visit_in_loop_order(Any_Set& set, Visit&& visit) {
  visit(set.nodes, &Set::nodes);
  visit(set.attic_nodes, &Set::attic_nodes);
  visit(set.ways, &Set::ways);
  visit(set.attic_ways, &Set::attic_ways);
  visit(set.relations, &Set::relations);
  visit(set.attic_relations, &Set::attic_relations);
  visit(set.areas, &Set::areas);
  visit(set.deriveds, &Set::deriveds);
}

// Calls visit(index, element) for every element of the set.
template <typename Visit>
void for_each_element(const Set& set, Visit&& visit) {
  visit_in_loop_order(set, [&](const auto& map, auto) {
    for (const auto& [index, elements] : map)
      for (const auto& element : elements)
        visit(index, element);
  });
}

// The number of elements for_each_element visits.
inline uint64_t element_count(const Set& set) {
  uint64_t total = 0;
  visit_in_loop_order(set, [&](const auto& map, auto) {
    for (const auto& entry : map)
      total += entry.second.size();
  });
  return total;
}

#endif
