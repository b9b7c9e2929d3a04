#ifndef TESSEL_QUERY_RECURSE_RELATION_CLOSURES_H
#define TESSEL_QUERY_RECURSE_RELATION_CLOSURES_H

// The closures over relation membership: every relation reachable from the
// start relations downwards (members of members ...) or upwards (parents of
// parents ...), the start relations included. Each replaces the result.

#include "elements/member_maps.h"

class Resource_Manager;
class Statement;

void relations_loop(const Statement& stmt, Resource_Manager& rman,
                    tessel::members::Relation_Map start, tessel::members::Relation_Map& result);
void relations_loop(const Statement& stmt, Resource_Manager& rman,
                    tessel::members::Relation_Map start,
                    tessel::members::Attic_Relation_Map attic_start,
                    tessel::members::Relation_Map& result,
                    tessel::members::Attic_Relation_Map& attic_result);

void relations_up_loop(const Statement& stmt, Resource_Manager& rman,
                       tessel::members::Relation_Map start, tessel::members::Relation_Map& result);
void relations_up_loop(const Statement& stmt, Resource_Manager& rman,
                       tessel::members::Relation_Map start,
                       tessel::members::Attic_Relation_Map attic_start,
                       tessel::members::Relation_Map& result,
                       tessel::members::Attic_Relation_Map& attic_result);

#endif
