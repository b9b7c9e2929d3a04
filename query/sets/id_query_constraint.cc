/*
 * Turns an id-query's sorted id list into what a query asks of its clauses: per-kind id lists,
 * single-index ranges looked up through get_indexes_, and a filter over a gathered set. Each
 * method first empties its output and then fills it only for the kinds the statement covers, so a
 * typed clause hands the query nothing of other kinds. Every bool method returns true. The binary
 * searches here rely on get_ids being sorted ascending.
 */
#include "query/sets/id_query_constraint.h"

#include <algorithm>
#include <map>

#include "elements/get_indexes.h"
#include "elements/set.h"
#include "query/resource_manager.h"
#include "query/sets/element_id.h"
#include "query/sets/id_lists.h"
#include "query/sets/id_query_statement.h"

namespace {

// Keeps the listed elements; indexes stay, possibly with an empty list.
template <typename Index, typename Element>
void filter_elems(const std::vector<uint64_t>& ids,
                  std::map<Index, std::vector<Element>>& elements) {
  // Needs ids sorted, as get_ids keeps them. Example: with ids {3, 7}, a list holding ids 3, 5, 7
  // becomes 3, 7.
  for (auto& [index, list] : elements)
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&ids](const Element& element) {
                                return !std::binary_search(ids.begin(), ids.end(),
                                                           plain_id(element));
                              }),
               list.end());
}

// Keeps the listed elements of a kind the clause speaks for; of any other
// kind it keeps nothing, current or historic.
template <typename Index, typename Skeleton>
void filter_kind(bool covered, const std::vector<uint64_t>& ids,
                 std::map<Index, std::vector<Skeleton>>& current,
                 std::map<Index, std::vector<Attic<Skeleton>>>& attic) {
  // Historic versions go too: a clause typed way clears the attic nodes as well as the current
  // ones.
  if (!covered) {
    current.clear();
    attic.clear();
    return;
  }
  filter_elems(ids, current);
  filter_elems(ids, attic);
}

// The range that holds just this index, in the 31-bit index order.
std::pair<Uint31_Index, Uint31_Index> single_range(const Uint31_Index& index) {
  // Example: index 0x00000005 gives the end 0x80000005, and index 0x80000005 gives the end
  // 0x00000006.
  const uint32_t top_bit = 0x80000000u;
  const uint32_t next =
      index.value & top_bit ? (index.value & ~top_bit) + 1 : index.value | top_bit;
  return {index, Uint31_Index(next)};
}

template <typename Skeleton>
void add_ranges(const std::vector<uint64_t>& ids, Resource_Manager& rman,
                Query_Constraint::Ranges31& ranges) {
  // Ids too large for 32 bits are dropped by short_ids before any index lookup; nodes go through
  // the 32-bit overload instead.
  for (const Uint31_Index& index : get_indexes_<Uint31_Index, Skeleton>(short_ids(ids), rman))
    ranges.insert(single_range(index));
}

}  // namespace

bool Id_Query_Constraint::get_ranges(Resource_Manager& rman, Ranges31& ranges) {
  ranges.clear();
  // Only ways and relations contribute 31-bit ranges here; areas add none.
  if (stmt.covers(Id_Query_Statement::way)) add_ranges<Way_Skeleton>(stmt.get_ids(), rman, ranges);
  if (stmt.covers(Id_Query_Statement::relation))
    add_ranges<Relation_Skeleton>(stmt.get_ids(), rman, ranges);
  return true;
}

bool Id_Query_Constraint::get_ranges(Resource_Manager& rman, Ranges32& ranges) {
  ranges.clear();
  if (!stmt.covers(Id_Query_Statement::node)) return true;
  for (const Uint32_Index& index :
       get_indexes_<Uint32_Index, Node_Skeleton>(node_ids(stmt.get_ids()), rman))
    ranges.insert({index, Uint32_Index(index.value + 1)});
  return true;
}

bool Id_Query_Constraint::get_node_ids(Resource_Manager&, std::vector<Uint64>& ids) {
  ids.clear();
  if (stmt.covers(Id_Query_Statement::node)) ids = node_ids(stmt.get_ids());
  return true;
}

bool Id_Query_Constraint::get_way_ids(Resource_Manager&, std::vector<Uint32_Index>& ids) {
  ids.clear();
  if (stmt.covers(Id_Query_Statement::way)) ids = short_ids(stmt.get_ids());
  return true;
}

bool Id_Query_Constraint::get_relation_ids(Resource_Manager&, std::vector<Uint32_Index>& ids) {
  ids.clear();
  if (stmt.covers(Id_Query_Statement::relation)) ids = short_ids(stmt.get_ids());
  return true;
}

bool Id_Query_Constraint::get_area_ids(Resource_Manager&, std::vector<Uint32_Index>& ids) {
  ids.clear();
  if (stmt.covers(Id_Query_Statement::area)) ids = short_ids(stmt.get_ids());
  return true;
}

void Id_Query_Constraint::filter(Resource_Manager&, Set& into) {
  const std::vector<uint64_t>& ids = stmt.get_ids();
  filter_kind(stmt.covers(Id_Query_Statement::node), ids, into.nodes, into.attic_nodes);
  filter_kind(stmt.covers(Id_Query_Statement::way), ids, into.ways, into.attic_ways);
  filter_kind(stmt.covers(Id_Query_Statement::relation), ids, into.relations,
              into.attic_relations);
  // Areas keep no historic versions, so only the current map is filtered or cleared.
  if (stmt.covers(Id_Query_Statement::area))
    filter_elems(ids, into.areas);
  else
    into.areas.clear();
}
