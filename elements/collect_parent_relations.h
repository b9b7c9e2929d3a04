#ifndef TESSEL_ELEMENTS_COLLECT_PARENT_RELATIONS_H
#define TESSEL_ELEMENTS_COLLECT_PARENT_RELATIONS_H

// The relations that have given nodes, ways or relations as members. A
// relation can hold a relation anywhere, so parents of relations need a
// scan of the whole relations file; parents of nodes and ways can only be
// stored at the indexes enclosing their members and are read there alone.
// Found relations are added to the result maps; at a past date the result
// maps then hold only versions valid at that date.

#include <cstdint>
#include <vector>

#include "elements/member_maps.h"

class Collection_Context;
class Statement;

// Optional narrowing of the parents found: only those listed in the sorted
// `relation_ids` (or, with `invert`, only those not listed), and only
// memberships under `role`. Null pointers restrict nothing.
struct Parent_Restriction {
  const std::vector<Uint32_Index>* relation_ids = nullptr;
  bool invert = false;
  const uint32_t* role = nullptr;
};

// Parents of relations.
void collect_relations(const Statement& stmt, Collection_Context& rman,
                       const tessel::members::Relation_Map& sources,
                       tessel::members::Relation_Map& result,
                       const Parent_Restriction& restriction = {});

// At the request's date, from current and historic sources.
void collect_relations(const Statement& stmt, Collection_Context& rman,
                       const tessel::members::Relation_Map& sources,
                       const tessel::members::Attic_Relation_Map& attic_sources,
                       tessel::members::Relation_Map& result,
                       tessel::members::Attic_Relation_Map& attic_result,
                       const Parent_Restriction& restriction = {});

// Parents of nodes (member type Relation_Entry::NODE) or ways (WAY).
void collect_relations(const Statement& stmt, Collection_Context& rman,
                       const tessel::members::Node_Map& sources, uint32_t member_type,
                       tessel::members::Relation_Map& result,
                       const Parent_Restriction& restriction = {});
void collect_relations(const Statement& stmt, Collection_Context& rman,
                       const tessel::members::Way_Map& sources, uint32_t member_type,
                       tessel::members::Relation_Map& result,
                       const Parent_Restriction& restriction = {});
void collect_relations(const Statement& stmt, Collection_Context& rman,
                       const tessel::members::Node_Map& sources,
                       const tessel::members::Attic_Node_Map& attic_sources, uint32_t member_type,
                       tessel::members::Relation_Map& result,
                       tessel::members::Attic_Relation_Map& attic_result,
                       const Parent_Restriction& restriction = {});
void collect_relations(const Statement& stmt, Collection_Context& rman,
                       const tessel::members::Way_Map& sources,
                       const tessel::members::Attic_Way_Map& attic_sources, uint32_t member_type,
                       tessel::members::Relation_Map& result,
                       tessel::members::Attic_Relation_Map& attic_result,
                       const Parent_Restriction& restriction = {});

#endif
