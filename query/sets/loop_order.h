#ifndef TESSEL_QUERY_SETS_LOOP_ORDER_H
#define TESSEL_QUERY_SETS_LOOP_ORDER_H

// The order in which loops and filters visit the maps of a set: each kind
// followed by its historic versions, then areas and derived elements. This
// differs from the storage order of `Set` on purpose: a node's historic
// versions come before any way.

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

#endif
