/*
 * Finds the relations whose member lists contain given nodes, ways or relations, narrowed as a
 * Parent_Restriction asks. Each entry first gathers the ids to look for from its sources; at a
 * past date it also gathers them from the historic sources and merges both sorted lists.
 * with_parent_predicate then builds the parent test and passes it to a generic lambda that runs
 * one collector, so every combination of role and id filter is a separate instantiation. Sources
 * that are relations use a flat read of the whole file. Node and way sources read only the parent
 * indexes computed from them. health_check runs between extraction steps so that long extractions
 * can end the request.
 */
#include "elements/collect_parent_relations.h"

#include <algorithm>
#include <iterator>
#include <set>

#include "elements/collect_items.h"
#include "elements/collect_items_by_timestamp.h"
#include "elements/parent_child_helpers.h"
#include "elements/predicates.h"
#include "elements/valid_at_date.h"

namespace {

using namespace tessel::members;

// Calls `run` with the parent test, combined with the restriction's role
// and id filter; each combination is its own predicate type so that the
// collectors stay free of virtual calls per relation.
template <typename Parent, typename Run>
void with_id_filter(const Parent_Restriction& restriction, const Parent& parent, Run run) {
  // A null id list means there is no id filter, and the parent test runs alone.
  if (!restriction.relation_ids) {
    run(parent);
    return;
  }
  using Listed = Id_Predicate<Relation_Skeleton>;
  const Listed listed(*restriction.relation_ids);
  // With `invert`, the listed relations are excluded rather than kept.
  if (restriction.invert)
    run(And_Predicate<Relation_Skeleton, Not_Predicate<Relation_Skeleton, Listed>, Parent>(
        Not_Predicate<Relation_Skeleton, Listed>(listed), parent));
  else
    run(And_Predicate<Relation_Skeleton, Listed, Parent>(listed, parent));
}

template <typename Run>
void with_parent_predicate(const std::vector<Uint64>& member_ids, uint32_t member_type,
                           const Parent_Restriction& restriction, Run run) {
  // A null role selects the role-free test. The two tests are different types, so the choice is
  // made here, before `run` is instantiated.
  if (restriction.role)
    with_id_filter(restriction,
                   Get_Parent_Rels_Role_Predicate(member_ids, member_type, *restriction.role), run);
  else
    with_id_filter(restriction, Get_Parent_Rels_Predicate(member_ids, member_type), run);
}

// std::set_union needs both inputs sorted ascending, and it gives a sorted result with shared ids
// once. For example, {1,3,5} and {3,4} give {1,3,4,5}.
std::vector<Uint64> merged(const std::vector<Uint64>& lhs, const std::vector<Uint64>& rhs) {
  std::vector<Uint64> result;
  std::set_union(lhs.begin(), lhs.end(), rhs.begin(), rhs.end(), std::back_inserter(result));
  return result;
}

template <typename Index, typename Element>
void collect_discrete(const Statement& stmt, Collection_Context& rman,
                      const std::map<Index, std::vector<Element>>& sources, uint32_t member_type,
                      Relation_Map& result, const Parent_Restriction& restriction) {
  // Gets the member ids to match and the indexes at which a parent relation of these sources can
  // be stored.
  const auto member_ids = extract_children_ids<Index, Element, Uint64>(sources);
  rman.health_check(stmt);
  const auto parents = extract_parent_indices(sources);
  rman.health_check(stmt);
  // `parents` is the index list for the discrete read, so only those indexes are read.
  with_parent_predicate(member_ids, member_type, restriction, [&](const auto& predicate) {
    collect_items_discrete(&stmt, rman, Element_Kind<Relation_Skeleton>::current(), parents,
                           predicate, result);
  });
}

template <typename Index, typename Element>
void collect_discrete(const Statement& stmt, Collection_Context& rman,
                      const std::map<Index, std::vector<Element>>& sources,
                      const std::map<Index, std::vector<Attic<Element>>>& attic_sources,
                      uint32_t member_type, Relation_Map& result, Attic_Relation_Map& attic_result,
                      const Parent_Restriction& restriction) {
  auto member_ids = extract_children_ids<Index, Element, Uint64>(sources);
  rman.health_check(stmt);
  auto parents = extract_parent_indices(sources);
  rman.health_check(stmt);
  // Historic sources add their member ids; the merge keeps the list sorted for the predicate.
  member_ids = merged(member_ids, extract_children_ids<Index, Attic<Element>, Uint64>(attic_sources));
  rman.health_check(stmt);
  const auto attic_parents = extract_parent_indices(attic_sources);
  rman.health_check(stmt);
  // `parents` is a set, so an index found in both the current and historic maps is read once.
  parents.insert(attic_parents.begin(), attic_parents.end());
  with_parent_predicate(member_ids, member_type, restriction, [&](const auto& predicate) {
    collect_items_discrete_by_timestamp(&stmt, rman, parents, predicate, result, attic_result);
  });
  // Pruning runs after both result maps are filled, so it sees current and historic candidates
  // together.
  keep_valid_at_date(rman, result, attic_result);
}

}  // namespace

void collect_relations(const Statement& stmt, Collection_Context& rman, const Relation_Map& sources,
                       Relation_Map& result, const Parent_Restriction& restriction) {
  // No index list is built: the flat collector reads the whole relations file.
  const auto member_ids = extract_children_ids<Uint31_Index, Relation_Skeleton, Uint64>(sources);
  rman.health_check(stmt);
  with_parent_predicate(member_ids, Relation_Entry::RELATION, restriction,
                        [&](const auto& predicate) {
                          collect_items_flat(stmt, rman, Element_Kind<Relation_Skeleton>::current(),
                                             predicate, result);
                        });
}

void collect_relations(const Statement& stmt, Collection_Context& rman, const Relation_Map& sources,
                       const Attic_Relation_Map& attic_sources, Relation_Map& result,
                       Attic_Relation_Map& attic_result, const Parent_Restriction& restriction) {
  auto member_ids = extract_children_ids<Uint31_Index, Relation_Skeleton, Uint64>(sources);
  rman.health_check(stmt);
  // Historic relation sources add their member ids, merged into one sorted list.
  member_ids = merged(
      member_ids,
      extract_children_ids<Uint31_Index, Attic<Relation_Skeleton>, Uint64>(attic_sources));
  rman.health_check(stmt);
  with_parent_predicate(member_ids, Relation_Entry::RELATION, restriction,
                        [&](const auto& predicate) {
                          collect_items_flat_by_timestamp(stmt, rman, predicate, result,
                                                          attic_result);
                        });
  // The whole file is read: a relation whose record moved is found under
  // each of its indexes.
  keep_valid_at_date(rman, result, attic_result);
}

// The caller's member_type, not the map type, decides which member entries the predicate matches.
void collect_relations(const Statement& stmt, Collection_Context& rman, const Node_Map& sources,
                       uint32_t member_type, Relation_Map& result,
                       const Parent_Restriction& restriction) {
  collect_discrete(stmt, rman, sources, member_type, result, restriction);
}

void collect_relations(const Statement& stmt, Collection_Context& rman, const Way_Map& sources,
                       uint32_t member_type, Relation_Map& result,
                       const Parent_Restriction& restriction) {
  collect_discrete(stmt, rman, sources, member_type, result, restriction);
}

void collect_relations(const Statement& stmt, Collection_Context& rman, const Node_Map& sources,
                       const Attic_Node_Map& attic_sources, uint32_t member_type,
                       Relation_Map& result, Attic_Relation_Map& attic_result,
                       const Parent_Restriction& restriction) {
  collect_discrete(stmt, rman, sources, attic_sources, member_type, result, attic_result,
                   restriction);
}

void collect_relations(const Statement& stmt, Collection_Context& rman, const Way_Map& sources,
                       const Attic_Way_Map& attic_sources, uint32_t member_type,
                       Relation_Map& result, Attic_Relation_Map& attic_result,
                       const Parent_Restriction& restriction) {
  collect_discrete(stmt, rman, sources, attic_sources, member_type, result, attic_result,
                   restriction);
}
