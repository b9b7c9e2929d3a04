// Execution of the recurse statement: the kinds' collections over current
// data, or over the versions valid at the request's past date.

#include "elements/add_nw_member_objects.h"
#include "elements/collect_parent_relations.h"
#include "elements/collect_ways.h"
#include "elements/filter_attic_elements.h"
#include "elements/keep_matching_skeletons.h"
#include "elements/relation_member_roles.h"
#include "elements/relation_members.h"
#include "elements/set.h"
#include "elements/way_members.h"
#include "query/recurse/kind_groups.h"
#include "query/recurse/map_union.h"
#include "query/recurse/recurse_statement.h"
#include "query/recurse/relation_closures.h"
#include "query/resource_manager.h"

namespace {

using namespace tessel::members;
using namespace tessel::recurse;

// One execution: the input, the result and what restricts the walk.
struct Walk {
  // Every field is a reference to something owned by execute, so a Walk must not outlive that
  // call; the methods write straight into result.
  const Recurse_Statement& stmt;
  Resource_Manager& rman;
  const Set& input;
  Set& result;
  // Null when the statement has no role restriction; otherwise it points to the numeric role id
  // found in execute, and is handed to every member or parent lookup.
  const uint32_t* role;

  // Members of the input relations of the types the kind yields: relations
  // first, then ways, then nodes.
  void members_now() {
    // The three lookups are independent and all read the same input relations, so a kind the
    // groups assign to several element types fills each of those result maps.
    const int type = stmt.get_type();
    if (to_relations(type))
      result.relations =
          relation_relation_members(stmt, rman, input.relations, nullptr, nullptr, false, role);
    if (to_ways(type))
      result.ways = relation_way_members(&stmt, rman, input.relations, nullptr, nullptr, false, role);
    if (to_nodes(type))
      result.nodes =
          relation_node_members(&stmt, rman, input.relations, nullptr, nullptr, false, role);
  }

  // Same choice of types as members_now, but each lookup also reads the input's attic relations
  // and returns a pair that std::tie splits into the current and attic result maps.
  void members_then() {
    const int type = stmt.get_type();
    if (to_relations(type))
      std::tie(result.relations, result.attic_relations) = relation_relation_members(
          stmt, rman, input.relations, input.attic_relations, nullptr, nullptr, false, role);
    if (to_ways(type))
      std::tie(result.ways, result.attic_ways) = relation_way_members(
          &stmt, rman, input.relations, input.attic_relations, nullptr, nullptr, false, role);
    if (to_nodes(type))
      std::tie(result.nodes, result.attic_nodes) = relation_node_members(
          &stmt, rman, input.relations, input.attic_relations, nullptr, nullptr, false, role);
  }

  Parent_Restriction parents() const {
    Parent_Restriction restriction;
    // Only the role is set; the other restriction fields keep their defaults.
    restriction.role = role;
    return restriction;
  }

  void parents_now(int type) {
    // relation-backwards asks for the parents of the input relations, way-relation for those of
    // the input ways, and every other caller (node-relation, or node-wr through run) for those of
    // the input nodes; the Relation_Entry tag names the member type to match.
    if (type == Kind::relation_backwards)
      collect_relations(stmt, rman, input.relations, result.relations, parents());
    else if (type == Kind::way_relation)
      collect_relations(stmt, rman, input.ways, Relation_Entry::WAY, result.relations, parents());
    else
      collect_relations(stmt, rman, input.nodes, Relation_Entry::NODE, result.relations,
                        parents());
  }

  void parents_then(int type) {
    if (type == Kind::relation_backwards)
      collect_relations(stmt, rman, input.relations, input.attic_relations, result.relations,
                        result.attic_relations, parents());
    else if (type == Kind::way_relation)
      collect_relations(stmt, rman, input.ways, input.attic_ways, Relation_Entry::WAY,
                        result.relations, result.attic_relations, parents());
    else
      collect_relations(stmt, rman, input.nodes, input.attic_nodes, Relation_Entry::NODE,
                        result.relations, result.attic_relations, parents());
  }

  // The input relations and every relation below them; their member ways;
  // the nodes of those ways, of the input ways and the member nodes.
  void down_rel_now() {
    // result.relations becomes the input relations closed downward, input included; the member
    // lookups below read this closed set, so this must run first.
    relations_loop(stmt, rman, input.relations, result.relations);
    // Held apart because the way_members call below overwrites result.nodes; it is merged back in
    // at the end.
    Node_Map member_nodes =
        relation_node_members(&stmt, rman, result.relations, nullptr, nullptr, false, nullptr);
    result.ways = relation_way_members(&stmt, rman, result.relations, nullptr, nullptr, false, nullptr);
    // A copy, since input is const, joined with the member ways so that one call fetches the nodes
    // of both.
    Way_Map ways = input.ways;
    sorted_union(ways, result.ways);
    std::tie(result.nodes, result.attic_nodes) =
        way_members(&stmt, rman, ways, Attic_Way_Map(), nullptr, nullptr, nullptr, false);
    sorted_union(result.nodes, member_nodes);
  }

  // Here the member nodes go straight into result.nodes and the way nodes are merged in
  // afterwards, so no separate map is needed.
  void down_rel_then() {
    relations_loop(stmt, rman, input.relations, input.attic_relations, result.relations,
                   result.attic_relations);
    std::tie(result.nodes, result.attic_nodes) = relation_node_members(
        &stmt, rman, result.relations, result.attic_relations, nullptr, nullptr, false, nullptr);
    std::tie(result.ways, result.attic_ways) = relation_way_members(
        &stmt, rman, result.relations, result.attic_relations, nullptr, nullptr, false, nullptr);
    Way_Map ways = input.ways;
    sorted_union(ways, result.ways);
    Attic_Way_Map attic_ways = input.attic_ways;
    sorted_union(attic_ways, result.attic_ways);
    auto way_nodes = way_members(&stmt, rman, ways, attic_ways, nullptr, nullptr, nullptr, false);
    sorted_union(result.nodes, way_nodes.first);
    sorted_union(result.attic_nodes, way_nodes.second);
    // Member nodes and way nodes can each bring a version of the same node; this keeps one version
    // matching the request's date.
    keep_matching_skeletons(result.nodes, result.attic_nodes, rman.get_desired_timestamp());
  }

  // Ways holding an input node go into the result; the parents of those
  // ways, of the input ways and of the input nodes are gathered in
  // `relations`.
  void up_now(Relation_Map& relations) {
    // relations is result.relations for "<" and a scratch map for "<<", which closes it upward
    // afterwards. The null position list in collect_ways means any position counts.
    Way_Map ways = input.ways;
    collect_ways(stmt, rman, input.nodes, nullptr, result.ways);
    sorted_union(ways, result.ways);
    // Parents of the input ways and of the ways just found together.
    collect_relations(stmt, rman, ways, Relation_Entry::WAY, relations);
    Relation_Map node_parents;
    collect_relations(stmt, rman, input.nodes, Relation_Entry::NODE, node_parents);
    sorted_union(relations, node_parents);
  }

  void up_then(Relation_Map& relations, Attic_Relation_Map& attic_relations) {
    collect_ways(stmt, rman, input.nodes, input.attic_nodes, nullptr, result.ways,
                 result.attic_ways);
    Way_Map ways = input.ways;
    sorted_union(ways, result.ways);
    Attic_Way_Map attic_ways = input.attic_ways;
    sorted_union(attic_ways, result.attic_ways);
    collect_relations(stmt, rman, ways, attic_ways, Relation_Entry::WAY, relations,
                      attic_relations);
    Relation_Map node_parents;
    Attic_Relation_Map attic_node_parents;
    collect_relations(stmt, rman, input.nodes, input.attic_nodes, Relation_Entry::NODE,
                      node_parents, attic_node_parents);
    sorted_union(relations, node_parents);
    sorted_union(attic_relations, attic_node_parents);
  }

  // now picks the current-data forms; otherwise the historic forms run, which also fill the attic
  // maps.
  void run(bool now) {
    const int type = stmt.get_type();
    switch (type) {
      case Kind::relation_backwards: case Kind::way_relation: case Kind::node_relation:
        now ? parents_now(type) : parents_then(type);
        return;
      case Kind::way_node:
        // The way members decide by the request's date themselves.
        std::tie(result.nodes, result.attic_nodes) = way_members(
            &stmt, rman, input.ways, input.attic_ways, stmt.get_pos(), nullptr, nullptr, false);
        return;
      // Both collect the ways holding the input nodes, at the listed positions if the statement
      // has any; node-wr then adds the nodes' parent relations through the node-relation lookup.
      case Kind::node_way: case Kind::node_wr:
        if (now)
          collect_ways(stmt, rman, input.nodes, stmt.get_pos(), result.ways);
        else
          collect_ways(stmt, rman, input.nodes, input.attic_nodes, stmt.get_pos(), result.ways,
                       result.attic_ways);
        if (type != Kind::node_wr) return;
        if (now)
          parents_now(Kind::node_relation);
        else
          parents_then(Kind::node_relation);
        return;
      case Kind::down:
        // One call serves both current and past requests.
        add_nw_member_objects(rman, &stmt, input, result, nullptr, nullptr);
        return;
      case Kind::down_rel:
        now ? down_rel_now() : down_rel_then();
        return;
      case Kind::up:
        now ? up_now(result.relations) : up_then(result.relations, result.attic_relations);
        return;
      case Kind::up_rel:
        up_rel(now);
        return;
      // The kinds left are the relation-to-member ones, relation-relation through relation-nr,
      // plus invalid.
      default:
        now ? members_now() : members_then();
    }
  }

  // The input relations and the parents of "up", closed upwards.
  void up_rel(bool now) {
    // The start is the input relations plus the parents "<" would find. up_now also writes the
    // ways holding input nodes into result.ways, so "<<" returns those ways beside the closed
    // relations.
    Relation_Map start = input.relations;
    Relation_Map parents;
    if (now) {
      up_now(parents);
      sorted_union(start, parents);
      relations_up_loop(stmt, rman, start, result.relations);
      return;
    }
    Attic_Relation_Map attic_start = input.attic_relations;
    Attic_Relation_Map attic_parents;
    up_then(parents, attic_parents);
    sorted_union(start, parents);
    sorted_union(attic_start, attic_parents);
    relations_up_loop(stmt, rman, start, attic_start, result.relations, result.attic_relations);
  }
};

}  // namespace

void Recurse_Statement::execute(Resource_Manager& rman) {
  Set result;
  const Set* input_set = rman.get_set(input);
  // A missing input set yields an empty output, not an error.
  if (!input_set) {
    transfer_output(rman, result);
    return;
  }
  uint32_t role_id = 0;
  if (restrict_to_role) {
    role_id = determine_role_id(*rman.get_transaction(), role);
    // A role unknown to the transaction cannot match any membership, so the output is empty and no
    // walk runs.
    if (role_id == UNKNOWN_ROLE_ID) {
      transfer_output(rman, result);
      return;
    }
  }
  const uint64_t timestamp = rman.get_desired_timestamp();
  // The role pointer stays null without a restriction, which the lookups read as any role.
  Walk walk{*this, rman, *input_set, result, restrict_to_role ? &role_id : nullptr};
  // A role only ever comes with the kinds that read relation memberships.
  if (!restrict_to_role || takes_role(type)) {
    walk.run(timestamp == Timestamp::NOW);
  }
  if (timestamp != Timestamp::NOW) {
    // The historic walks gather versions by the request's date; each element type is then filtered
    // to those valid at that timestamp.
    filter_attic_elements(rman, timestamp, result.nodes, result.attic_nodes);
    filter_attic_elements(rman, timestamp, result.ways, result.attic_ways);
    filter_attic_elements(rman, timestamp, result.relations, result.attic_relations);
  }
  transfer_output(rman, result);
  rman.health_check(*this, 0, 0);
}
