#ifndef TESSEL_ELEMENTS_ADD_NW_MEMBER_OBJECTS_H
#define TESSEL_ELEMENTS_ADD_NW_MEMBER_OBJECTS_H

// Everything a set's relations and ways reach downwards, short of member
// relations: the member ways of the relations and every node of the
// relations and ways, at the request's date.

#include "elements/member_maps.h"

class Collection_Context;
class Statement;
struct Set;

// Replaces the nodes, ways, historic nodes and historic ways of `output`
// with the member ways of the input's relations and the nodes reachable
// from the input's relations and ways; the other maps stay as they are.
// `node_ranges` and `way_ranges`, when given, restrict the searches for
// relation members only.
void add_nw_member_objects(Collection_Context& rman, const Statement* stmt, const Set& input,
                           Set& output, const tessel::members::Node_Ranges* node_ranges,
                           const tessel::members::Index_Ranges* way_ranges);

#endif
