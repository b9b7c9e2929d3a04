#ifndef TESSEL_ELEMENTS_COLLECT_WAYS_H
#define TESSEL_ELEMENTS_COLLECT_WAYS_H

// The ways that are members of given relations, or that hold given nodes.
// By membership the output maps are replaced; an empty range set means no
// range restriction and an empty way id list no id filter. By nodes the
// found ways are added to the output maps; an empty way id list keeps no
// way, or with `invert` excludes none.

#include <cstdint>
#include <vector>

#include "elements/member_maps.h"

class Collection_Context;
class Statement;

void collect_ways(const Statement& stmt, Collection_Context& rman,
                  const tessel::members::Relation_Map& relations,
                  const tessel::members::Index_Ranges& way_ranges,
                  const std::vector<Uint32_Index>& way_ids, bool invert,
                  tessel::members::Way_Map& result);

void collect_ways(const Statement& stmt, Collection_Context& rman,
                  const tessel::members::Relation_Map& relations,
                  const tessel::members::Attic_Relation_Map& attic_relations,
                  const tessel::members::Index_Ranges& way_ranges,
                  const std::vector<Uint32_Index>& way_ids, bool invert,
                  tessel::members::Way_Map& result, tessel::members::Attic_Way_Map& attic_result);

void collect_ways(const Statement& stmt, Collection_Context& rman,
                  const tessel::members::Relation_Map& relations,
                  const tessel::members::Index_Ranges& way_ranges,
                  const std::vector<Uint32_Index>& way_ids, bool invert,
                  tessel::members::Way_Map& result, uint32_t role);

void collect_ways(const Statement& stmt, Collection_Context& rman,
                  const tessel::members::Relation_Map& relations,
                  const tessel::members::Attic_Relation_Map& attic_relations,
                  const tessel::members::Index_Ranges& way_ranges,
                  const std::vector<Uint32_Index>& way_ids, bool invert,
                  tessel::members::Way_Map& result, tessel::members::Attic_Way_Map& attic_result,
                  uint32_t role);

void collect_ways(const Statement& stmt, Collection_Context& rman,
                  const tessel::members::Node_Map& nodes, const std::vector<int>* positions,
                  tessel::members::Way_Map& result);

void collect_ways(const Statement& stmt, Collection_Context& rman,
                  const tessel::members::Node_Map& nodes, const std::vector<int>* positions,
                  tessel::members::Way_Map& result, const std::vector<Uint32_Index>& way_ids,
                  bool invert);

// At the request's date.
void collect_ways(const Statement& stmt, Collection_Context& rman,
                  const tessel::members::Node_Map& nodes,
                  const tessel::members::Attic_Node_Map& attic_nodes,
                  const std::vector<int>* positions, tessel::members::Way_Map& result,
                  tessel::members::Attic_Way_Map& attic_result);

void collect_ways(const Statement& stmt, Collection_Context& rman,
                  const tessel::members::Node_Map& nodes,
                  const tessel::members::Attic_Node_Map& attic_nodes,
                  const std::vector<int>* positions, tessel::members::Way_Map& result,
                  tessel::members::Attic_Way_Map& attic_result,
                  const std::vector<Uint32_Index>& way_ids, bool invert);

#endif
