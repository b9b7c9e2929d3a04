#ifndef TESSEL_ELEMENTS_NODES_AT_DATE_H
#define TESSEL_ELEMENTS_NODES_AT_DATE_H

// Node positions as they stood at the request's date, for the geometry
// stores: per node the version valid then, whether it is still current or
// historic. A node that was not visible then (not made yet, deleted, or
// deleted and made again later) has no entry, so the ways and relations
// that reference it lack its position as they would at the present.

#include <vector>

#include "elements/member_maps.h"
#include "elements/node.h"

class Collection_Context;
class Statement;

// Reads the nodes with the ids (ascending) in the ranges, current and
// historic files in one pass; sorted by id.
std::vector<Node> nodes_at_date(const Statement* stmt, Collection_Context& rman,
                                const tessel::members::Node_Ranges& ranges,
                                const std::vector<Uint64>& ids);

#endif
