/*
 * Gathers the ways and nodes that a set's relations and ways reach one level down, taking one of
 * two paths by the request's date. At the current date it takes the relations' node and way
 * members, merges the relations' member ways with the input ways, and collects the nodes of the
 * merged ways together with the relations' node members. At any other date the same steps run over
 * current and historic maps side by side, and the nodes then go with the desired timestamp to
 * keep_matching_skeletons. Every merge goes through indexed_set_union, and each of its inputs is
 * sorted first.
 */
#include "elements/add_nw_member_objects.h"

#include <algorithm>

#include "elements/keep_matching_skeletons.h"
#include "elements/relation_members.h"
#include "elements/way_members.h"
#include "elements/collection_context.h"
#include "elements/set.h"
#include "storage/timestamp.h"

using namespace tessel::members;

namespace {

// The set union needs every vector it merges in element order.
template <typename Index, typename Element>
void sort_vectors(std::map<Index, std::vector<Element>>& elements) {
  for (auto& entry : elements) std::sort(entry.second.begin(), entry.second.end());
}

void add_current_members(Collection_Context& rman, const Statement* stmt, const Set& input,
                         Set& output, const Node_Ranges* node_ranges,
                         const Index_Ranges* way_ranges) {
  Node_Map relation_nodes = relation_node_members(stmt, rman, input.relations, node_ranges,
                                                  nullptr, false, nullptr);
  // The relations' member ways go straight to the output; the input ways are merged in only for
  // the node lookup, so output.ways holds relation members alone.
  output.ways = relation_way_members(stmt, rman, input.relations, way_ranges, nullptr, false,
                                     nullptr);

  // A copy is needed because input is const and must be sorted and merged.
  Way_Map ways = input.ways;
  sort_vectors(ways);
  sort_vectors(output.ways);
  indexed_set_union(ways, output.ways);

  // The historic map is empty: at the current date nodes are looked up from current ways only.
  auto way_nodes = way_members(stmt, rman, ways, Attic_Way_Map(), nullptr, nullptr, nullptr,
                               false);
  output.nodes = std::move(way_nodes.first);
  output.attic_nodes = std::move(way_nodes.second);

  sort_vectors(output.nodes);
  sort_vectors(relation_nodes);
  indexed_set_union(output.nodes, relation_nodes);
}

void add_members_at_date(Collection_Context& rman, const Statement* stmt, const Set& input,
                         Set& output, const Node_Ranges* node_ranges,
                         const Index_Ranges* way_ranges) {
  auto relation_nodes = relation_node_members(stmt, rman, input.relations, input.attic_relations,
                                              node_ranges, nullptr, false, nullptr);
  output.nodes = std::move(relation_nodes.first);
  output.attic_nodes = std::move(relation_nodes.second);

  auto member_ways = relation_way_members(stmt, rman, input.relations, input.attic_relations,
                                          way_ranges, nullptr, false, nullptr);
  // Copied before member_ways is sorted and merged below, so the output keeps only the relations'
  // member ways while the node lookup also covers the input ways.
  output.ways = member_ways.first;
  output.attic_ways = member_ways.second;

  Way_Map ways = input.ways;
  Attic_Way_Map attic_ways = input.attic_ways;
  sort_vectors(member_ways.first);
  sort_vectors(member_ways.second);
  sort_vectors(ways);
  sort_vectors(attic_ways);
  indexed_set_union(member_ways.first, ways);
  indexed_set_union(member_ways.second, attic_ways);

  auto way_nodes = way_members(stmt, rman, member_ways.first, member_ways.second, nullptr,
                               nullptr, nullptr, false);
  sort_vectors(way_nodes.first);
  sort_vectors(way_nodes.second);
  sort_vectors(output.nodes);
  sort_vectors(output.attic_nodes);
  indexed_set_union(output.nodes, way_nodes.first);
  indexed_set_union(output.attic_nodes, way_nodes.second);

  // Both node maps, merged from relation members and way members, are passed with the desired
  // timestamp.
  keep_matching_skeletons(output.nodes, output.attic_nodes, rman.get_desired_timestamp());
}

}  // namespace

void add_nw_member_objects(Collection_Context& rman, const Statement* stmt, const Set& input,
                           Set& output, const Node_Ranges* node_ranges,
                           const Index_Ranges* way_ranges) {
  // The output's ways are replaced before the input's ways are read.
  if (&input == &output) {
    // The copy is a separate object, so the recursive call takes the date branch and reads the
    // input ways from the copy while output is overwritten.
    const Set copy = input;
    add_nw_member_objects(rman, stmt, copy, output, node_ranges, way_ranges);
    return;
  }
  if (rman.get_desired_timestamp() == Timestamp::NOW)
    add_current_members(rman, stmt, input, output, node_ranges, way_ranges);
  else
    add_members_at_date(rman, stmt, input, output, node_ranges, way_ranges);
}
