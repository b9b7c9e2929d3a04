/*
 * Closes a relation set over membership, either downward to member relations or upward to parent
 * relations, over current data or as of the request's past date. Each public entry point wraps one
 * membership lookup in a step function and hands it to a shared fixpoint loop. The loop applies
 * the step to everything found so far, joins the start back in, and stops once the element count
 * stops growing, so the result always contains the start set. The past-date loop trims each pass
 * to one version per relation before counting.
 */
#include "query/recurse/relation_closures.h"

#include "elements/collect_parent_relations.h"
#include "elements/keep_matching_skeletons.h"
#include "elements/relation_members.h"
#include "query/recurse/map_union.h"
#include "query/resource_manager.h"

namespace {

using namespace tessel::members;
using tessel::recurse::element_count;
using tessel::recurse::sorted_union;

// Each pass asks the step for the whole set found so far; a pass that
// leaves the count unchanged found nothing new, which also ends cycles.
template <typename Step>
void close_current(Relation_Map start, Relation_Map& result, Step step) {
  // The count of the start set, which is the baseline the first pass must beat.
  std::size_t count = element_count(start);
  while (true) {
    // Each pass replaces result wholesale; joining the start back in keeps everything found on
    // earlier passes, so the set only grows.
    result = step(start);
    sorted_union(result, start);
    const std::size_t found = element_count(result);
    // Since the set only grows, an equal count means no new relation was found. For example, start
    // {A} where A holds B and B holds A: the first pass gives {A,B} (2 against 1), the second
    // gives {A,B} again and the loop stops.
    if (found == count) return;
    // The joined set becomes the next start; result's old contents are overwritten on the next
    // pass.
    start.swap(result);
    count = found;
  }
}

template <typename Step>
void close_historic(Resource_Manager& rman, Relation_Map start, Attic_Relation_Map attic_start,
                    Relation_Map& result, Attic_Relation_Map& attic_result, Step step) {
  // Counted as each pass counts its finds, one version per relation: a
  // start holding two versions of one relation would make the first pass
  // that adds one relation look as if it found nothing.
  keep_matching_skeletons(start, attic_start, rman.get_desired_timestamp());
  std::size_t count = element_count(start) + element_count(attic_start);
  while (true) {
    Relation_Map found;
    Attic_Relation_Map attic_found;
    step(start, attic_start, found, attic_found);
    sorted_union(found, start);
    sorted_union(attic_found, attic_start);
    // Trimmed before counting, as the comment above requires, so that a second version of a known
    // relation does not count as a find.
    keep_matching_skeletons(found, attic_found, rman.get_desired_timestamp());
    const std::size_t total = element_count(found) + element_count(attic_found);
    // Only the final pass is moved into the outputs; the two output maps are never read while the
    // loop runs.
    if (total == count) {
      result.swap(found);
      attic_result.swap(attic_found);
      return;
    }
    start.swap(found);
    attic_start.swap(attic_found);
    count = total;
  }
}

}  // namespace

void relations_loop(const Statement& stmt, Resource_Manager& rman, Relation_Map start,
                    Relation_Map& result) {
  close_current(std::move(start), result, [&](const Relation_Map& relations) {
    return relation_relation_members(stmt, rman, relations, nullptr, nullptr, false, nullptr);
  });
}

void relations_loop(const Statement& stmt, Resource_Manager& rman, Relation_Map start,
                    Attic_Relation_Map attic_start, Relation_Map& result,
                    Attic_Relation_Map& attic_result) {
  close_historic(rman, std::move(start), std::move(attic_start), result, attic_result,
                 [&](const Relation_Map& relations, const Attic_Relation_Map& attic_relations,
                     Relation_Map& found, Attic_Relation_Map& attic_found) {
                   // The pair holds current members first and versions valid in the past second.
                   auto members = relation_relation_members(stmt, rman, relations, attic_relations,
                                                            nullptr, nullptr, false, nullptr);
                   found.swap(members.first);
                   attic_found.swap(members.second);
                 });
}

void relations_up_loop(const Statement& stmt, Resource_Manager& rman, Relation_Map start,
                       Relation_Map& result) {
  close_current(std::move(start), result, [&](const Relation_Map& relations) {
    Relation_Map parents;
    // Parents of the relations themselves, by the overload without a member-type tag.
    collect_relations(stmt, rman, relations, parents);
    return parents;
  });
}

void relations_up_loop(const Statement& stmt, Resource_Manager& rman, Relation_Map start,
                       Attic_Relation_Map attic_start, Relation_Map& result,
                       Attic_Relation_Map& attic_result) {
  close_historic(rman, std::move(start), std::move(attic_start), result, attic_result,
                 [&](const Relation_Map& relations, const Attic_Relation_Map& attic_relations,
                     Relation_Map& found, Attic_Relation_Map& attic_found) {
                   collect_relations(stmt, rman, relations, attic_relations, found, attic_found);
                 });
}
