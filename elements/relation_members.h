#ifndef TESSEL_ELEMENTS_RELATION_MEMBERS_H
#define TESSEL_ELEMENTS_RELATION_MEMBERS_H

// Reads the member nodes, ways and relations of relations. Each collector
// may be restricted to index ranges (which then replace the computed
// indexes), to a sorted id list (or, inverted, to the ids not in it) and
// to one role; a null pointer means no restriction. At a past date every
// collector gives each member in its version valid then, whichever indexes
// it read; the forms over current relations alone then give those versions
// without their expiries, as a relation unchanged since the date may have
// members that changed.

#include <cstdint>
#include <utility>
#include <vector>

#include "elements/member_maps.h"

class Collection_Context;
class Statement;

tessel::members::Node_Map relation_node_members(
    const Statement* stmt, Collection_Context& rman, const tessel::members::Relation_Map& relations,
    const tessel::members::Node_Ranges* ranges, const std::vector<Uint64>* node_ids, bool invert,
    const uint32_t* role);

// At the request's date: the member nodes valid then, current ones first.
std::pair<tessel::members::Node_Map, tessel::members::Attic_Node_Map> relation_node_members(
    const Statement* stmt, Collection_Context& rman, const tessel::members::Relation_Map& relations,
    const tessel::members::Attic_Relation_Map& attic_relations,
    const tessel::members::Node_Ranges* ranges, const std::vector<Uint64>* node_ids, bool invert,
    const uint32_t* role);

// The member nodes of historic relations in their version valid at the
// request's date; a current version carries the expiry NOW.
tessel::members::Attic_Node_Map relation_node_members(
    const Statement* stmt, Collection_Context& rman,
    const tessel::members::Attic_Relation_Map& attic_relations,
    const tessel::members::Node_Ranges* ranges);

tessel::members::Way_Map relation_way_members(const Statement* stmt, Collection_Context& rman,
                                              const tessel::members::Relation_Map& relations,
                                              const tessel::members::Index_Ranges* ranges,
                                              const std::vector<Uint32_Index>* way_ids,
                                              bool invert, const uint32_t* role);

std::pair<tessel::members::Way_Map, tessel::members::Attic_Way_Map> relation_way_members(
    const Statement* stmt, Collection_Context& rman, const tessel::members::Relation_Map& relations,
    const tessel::members::Attic_Relation_Map& attic_relations,
    const tessel::members::Index_Ranges* ranges, const std::vector<Uint32_Index>* way_ids,
    bool invert, const uint32_t* role);

tessel::members::Attic_Way_Map relation_way_members(
    const Statement* stmt, Collection_Context& rman,
    const tessel::members::Attic_Relation_Map& attic_relations,
    const tessel::members::Index_Ranges* ranges);

tessel::members::Relation_Map relation_relation_members(
    const Statement& stmt, Collection_Context& rman, const tessel::members::Relation_Map& relations,
    const tessel::members::Index_Ranges* ranges, const std::vector<Uint32_Index>* relation_ids,
    bool invert, const uint32_t* role);

std::pair<tessel::members::Relation_Map, tessel::members::Attic_Relation_Map>
relation_relation_members(const Statement& stmt, Collection_Context& rman,
                          const tessel::members::Relation_Map& relations,
                          const tessel::members::Attic_Relation_Map& attic_relations,
                          const tessel::members::Index_Ranges* ranges,
                          const std::vector<Uint32_Index>* relation_ids, bool invert,
                          const uint32_t* role);

#endif
