/*
 * Lets a query fetch or filter elements by whether they are pivots of the areas in a pivot
 * statement's input set. get_data collects one kind's pivot ids from those areas, narrows them by
 * the query's own id list and reads the matching current elements through collect_pivots; filter
 * instead trims an existing set down to pivot elements.
 */
#include "query/areas/pivot_constraint.h"

#include <algorithm>
#include <iterator>

#include "elements/filter_elems.h"
#include "elements/set.h"
#include "query/areas/pivot_collection.h"
#include "query/areas/pivot_statement.h"
#include "query/resource_manager.h"

namespace {

// The pivots as restricted by the query's own id list.
template <typename Id>
std::vector<Id> restricted(std::vector<Id> pivots, const std::vector<Id>& ids, bool invert_ids) {
  // An empty id list leaves the pivots unrestricted, even with invert_ids. Both lists must be
  // ascending for the set algorithms; e.g. pivots 3,5,9 with ids 5 give 5, or 3,9 when inverted.
  if (ids.empty()) return pivots;
  std::vector<Id> result;
  if (invert_ids)
    std::set_difference(pivots.begin(), pivots.end(), ids.begin(), ids.end(),
                        std::back_inserter(result));
  else
    std::set_intersection(pivots.begin(), pivots.end(), ids.begin(), ids.end(),
                          std::back_inserter(result));
  return result;
}

// A static empty map, so input_areas can return a reference when the set is missing.
const Area_Map& no_areas() {
  static const Area_Map empty;
  return empty;
}

const Area_Map& input_areas(Resource_Manager& rman, const Pivot_Statement& pivot) {
  const Set* input = rman.get_set(pivot.input());
  return input ? input->areas : no_areas();
}

}  // namespace

bool Pivot_Constraint::get_data(const Statement&, Resource_Manager& rman, Set& into,
                                const Ranges32&, const std::vector<Uint64>& ids,
                                bool invert_ids) {
  // The ranges go unused; the node pivots of the input areas alone decide which nodes are read.
  collect_pivots(rman, osm_base_settings().NODES,
                 restricted(get_node_pivot_ids(input_areas(rman, pivot_)), ids, invert_ids),
                 into.nodes);
  return true;
}

bool Pivot_Constraint::get_data(const Statement&, Resource_Manager& rman, Set& into,
                                const Ranges31&, int type, const std::vector<Uint32_Index>& ids,
                                bool invert_ids) {
  const Area_Map& areas = input_areas(rman, pivot_);
  // Only types 2 and 4 add elements; any other type leaves into unchanged, and both overloads
  // always return true.
  if (type == 2)
    collect_pivots(rman, osm_base_settings().WAYS,
                   restricted(get_way_pivot_ids(areas), ids, invert_ids), into.ways);
  else if (type == 4)
    collect_pivots(rman, osm_base_settings().RELATIONS,
                   restricted(get_relation_pivot_ids(areas), ids, invert_ids), into.relations);
  return true;
}

void Pivot_Constraint::filter(Resource_Manager& rman, Set& into) {
  const Set* input = rman.get_set(pivot_.input());
  if (input) {
    filter_elems(get_node_pivot_ids(input->areas), into.nodes);
    filter_elems(get_way_pivot_ids(input->areas), into.ways);
    filter_elems(get_relation_pivot_ids(input->areas), into.relations);
  } else {
    into.nodes.clear();
    into.ways.clear();
    into.relations.clear();
  }
  // Pivots are current elements, never versions or areas.
  into.attic_nodes.clear();
  into.attic_ways.clear();
  into.attic_relations.clear();
  into.areas.clear();
  into.deriveds.clear();
}
