/*
 * Supplies a query with elements from the set named by input instead of from the database. The
 * collect methods copy chosen kinds of elements from that set into the query's set, optionally
 * limited by an id list. filter passes each map of the gathered set to item_filter_map together
 * with its counterpart from the input set. When get_set finds no input set, the kinds a method
 * handles end up empty.
 */
#include "query/sets/item_constraint.h"

#include <algorithm>
#include <map>

#include "elements/item_filter_map.h"
#include "elements/set.h"
#include "query/resource_manager.h"
#include "query/sets/element_id.h"

namespace {

// Copies the source map into the emptied destination, limited to the ids
// of the list (or to the others, with `invert`); an empty list limits
// nothing. Historic versions are compared by id alone.
template <typename Index, typename Element, typename Id>
void collect_elements(const std::map<Index, std::vector<Element>>& source,
                      std::map<Index, std::vector<Element>>& destination,
                      const std::vector<Id>& ids, bool invert) {
  destination.clear();
  for (const auto& [index, elements] : source) {
    std::vector<Element> taken;
    for (const Element& element : elements) {
      // An empty list keeps everything, even with invert. Example: ids {2, 5} over elements 1, 2,
      // 5 keep 2 and 5, or only 1 with invert. Indexes left without elements are not created.
      if (ids.empty() ||
          std::binary_search(ids.begin(), ids.end(), Id(plain_id(element))) != invert)
        taken.push_back(element);
    }
    if (!taken.empty()) destination[index].swap(taken);
  }
}

}  // namespace

bool Item_Constraint::collect_nodes(Resource_Manager& rman, Set& into,
                                    const std::vector<Uint64>& ids, bool invert) {
  const Set* source = rman.get_set(input);
  if (!source) {
    into.nodes.clear();
    into.attic_nodes.clear();
    return true;
  }
  collect_elements(source->nodes, into.nodes, ids, invert);
  collect_elements(source->attic_nodes, into.attic_nodes, ids, invert);
  return true;
}

bool Item_Constraint::collect(Resource_Manager& rman, Set& into, int type,
                              const std::vector<Uint32_Index>& ids, bool invert) {
  const Set* source = rman.get_set(input);
  // A missing input clears every non-node kind, whatever the type bits say; with an input, kinds
  // whose bit is clear keep their content.
  if (!source) {
    into.ways.clear();
    into.attic_ways.clear();
    into.relations.clear();
    into.attic_relations.clear();
    into.areas.clear();
    return true;
  }
  if (type & 2) {
    collect_elements(source->ways, into.ways, ids, invert);
    collect_elements(source->attic_ways, into.attic_ways, ids, invert);
  }
  if (type & 4) {
    collect_elements(source->relations, into.relations, ids, invert);
    collect_elements(source->attic_relations, into.attic_relations, ids, invert);
  }
  if (type & 16) collect_elements(source->areas, into.areas, ids, invert);
  return true;
}

bool Item_Constraint::collect(Resource_Manager& rman, Set& into) {
  const Set* source = rman.get_set(input);
  // Deriveds are copied whole, with no id limit.
  if (source)
    into.deriveds = source->deriveds;
  else
    into.deriveds.clear();
  return true;
}

void Item_Constraint::filter(Resource_Manager& rman, Set& into) {
  const Set* source = rman.get_set(input);
  if (!source) {
    // A missing input empties every kind, nodes included.
    into.clear();
    return;
  }
  item_filter_map(into.nodes, source->nodes);
  item_filter_map(into.attic_nodes, source->attic_nodes);
  item_filter_map(into.ways, source->ways);
  item_filter_map(into.attic_ways, source->attic_ways);
  item_filter_map(into.relations, source->relations);
  item_filter_map(into.attic_relations, source->attic_relations);
  item_filter_map(into.areas, source->areas);
  item_filter_map(into.deriveds, source->deriveds);
}
