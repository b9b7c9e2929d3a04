#ifndef TESSEL_ELEMENTS_WAY_MEMBERS_H
#define TESSEL_ELEMENTS_WAY_MEMBERS_H

// Reads the nodes of ways: all of them at the request's date, or, for the
// way geometry store, the current nodes of the ways at plain indexes
// (ways at compound indexes carry their positions).

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "elements/member_indices.h"
#include "elements/member_maps.h"

class Collection_Context;
class Statement;

// The nodes of the ways valid at the request's date, current ones first;
// with `positions` only those at the listed way-node positions. `ranges`,
// when given, replace the computed node index ranges.
std::pair<tessel::members::Node_Map, tessel::members::Attic_Node_Map> way_members(
    const Statement* stmt, Collection_Context& rman, const tessel::members::Way_Map& ways,
    const tessel::members::Attic_Way_Map& attic_ways, const std::vector<int>* positions,
    const tessel::members::Node_Ranges* ranges, const std::vector<Uint64>* node_ids,
    bool invert);

// Node index ranges of the ways in [first, last) at plain indexes.
template <typename Way>
tessel::members::Node_Ranges small_way_nd_indices(const Statement* stmt, Collection_Context& rman,
                                                  tessel::member_detail::Map_Iterator<Way> first,
                                                  tessel::member_detail::Map_Iterator<Way> last) {
  std::vector<uint32_t> parents;
  for (; first != last; ++first)
    if (!tessel::member_detail::is_compound_way_index(first->first.value))
      parents.push_back(first->first.value);
  std::sort(parents.begin(), parents.end());
  parents.erase(std::unique(parents.begin(), parents.end()), parents.end());
  tessel::member_detail::health_check(stmt, rman);
  return collect_node_req(stmt, rman, {}, parents);
}

// Node ids of the ways at plain indexes, sorted without repeats.
template <typename Way>
std::vector<Uint64> small_way_nd_ids(const std::map<Uint31_Index, std::vector<Way>>& ways) {
  std::vector<Uint64> ids;
  for (const auto& entry : ways)
    if (!tessel::member_detail::is_compound_way_index(entry.first.value))
      for (const Way& way : entry.second) ids.insert(ids.end(), way.nds.begin(), way.nds.end());
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  return ids;
}

// Current nodes of the ways at plain indexes, whatever the request's date.
tessel::members::Node_Map small_way_members(const Statement* stmt, Collection_Context& rman,
                                            const tessel::members::Way_Map& ways);

#endif
