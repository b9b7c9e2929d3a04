#ifndef TESSEL_QUERY_RECURSE_KIND_GROUPS_H
#define TESSEL_QUERY_RECURSE_KIND_GROUPS_H

// Which recursion kinds share a step: the element types reached through
// relation memberships, the searches for parents, and the kinds that take a
// role or a position list.

#include "query/recurse/recurse_statement.h"

namespace tessel::recurse {

using Kind = Recurse_Statement::Kind;

inline bool to_nodes(int type) {
  return type == Kind::relation_node || type == Kind::relation_nwr || type == Kind::relation_nw ||
         type == Kind::relation_nr;
}
inline bool to_ways(int type) {
  return type == Kind::relation_way || type == Kind::relation_nwr || type == Kind::relation_nw ||
         type == Kind::relation_wr;
}
inline bool to_relations(int type) {
  return type == Kind::relation_relation || type == Kind::relation_nwr ||
         type == Kind::relation_wr || type == Kind::relation_nr;
}
inline bool to_parents(int type) {
  return type == Kind::relation_backwards || type == Kind::way_relation ||
         type == Kind::node_relation;
}
inline bool takes_role(int type) {
  return (type >= Kind::relation_relation && type <= Kind::relation_nr) ||
         type == Kind::way_relation || type == Kind::node_relation;
}
inline bool takes_positions(int type) { return type == Kind::way_node || type == Kind::node_way; }

}  // namespace tessel::recurse

#endif
