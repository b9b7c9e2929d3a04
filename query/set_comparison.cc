/*
 * Holds the old side of a difference request and compares it with the new side. The constructor
 * copies the old set and holds its bytes against the request's limit. compare_to_lhs hands both
 * sets to run_passes: the old set at the old date is stored, then the new set at the request's
 * date is matched against it, kind by kind. It then compares the derived elements and releases the
 * old side. run_passes switches the request's desired timestamp to the old date for the first pass
 * and restores it before the second.
 */
#include "query/set_comparison.h"

#include "query/derived_comparison.h"
#include "query/set_comparison_passes.h"

using namespace tessel::set_comparison;

// Historic stores are built only at a past date, because only then does feed_set or run_passes
// feed historic maps. In run_passes the desired timestamp is already the side's own date.
Side_Geometry::Side_Geometry(const Set& set, const Statement& stmt, Resource_Manager& rman,
                             double south, double north, double west, double east) {
  // Stores over empty maps would answer nothing; they are not made.
  const bool past = rman.get_desired_timestamp() != Timestamp::NOW;
  if (!set.ways.empty())
    ways = std::make_unique<Way_Bbox_Geometry_Store>(set.ways, stmt, rman, south, north, west,
                                                     east);
  if (!set.relations.empty())
    relations = std::make_unique<Relation_Geometry_Store>(set.relations, stmt, rman, south, north,
                                                          west, east);
  if (!past) return;
  if (!set.attic_ways.empty())
    attic_ways = std::make_unique<Way_Bbox_Geometry_Store>(set.attic_ways, stmt, rman, south,
                                                           north, west, east);
  if (!set.attic_relations.empty())
    attic_relations = std::make_unique<Relation_Geometry_Store>(set.attic_relations, stmt, rman,
                                                                south, north, west, east);
}

void tessel::set_comparison::run_passes(Resource_Manager& rman, const Statement& stmt,
                                        const Set& old_set, uint64_t old_date,
                                        const Set& new_set, const Box& box, bool adiff,
                                        Set_Comparison::Old_Lists& old, Diff_Set& result,
                                        Held_Value& held, const std::vector<uint64_t>* only[3]) {
  const uint64_t new_date = rman.get_desired_timestamp();
  Print_Pacer pacer(rman, stmt);
  // Tags, metadata and geometry of the old side are read at the old date. The block destroys the
  // old side's stores before the new side's are built.
  rman.set_desired_timestamp(old_date);
  {
    Side_Geometry geometry(old_set, stmt, rman, box.south, box.north, box.west, box.east);
    Pass pass{rman, geometry, old, result, false, pacer, held};
    pass.feed_set(old_set, rman.get_desired_timestamp() != Timestamp::NOW);
  }
  // finish_kind later reads the desired timestamp as the target date, so it must be restored
  // before the new pass.
  rman.set_desired_timestamp(new_date);
  // first_unconsumed searches the old lists with lower_bound by id, so they must be sorted before
  // matching.
  std::sort(old.nodes.begin(), old.nodes.end());
  std::sort(old.ways.begin(), old.ways.end());
  std::sort(old.relations.begin(), old.relations.end());

  Side_Geometry geometry(new_set, stmt, rman, box.south, box.north, box.west, box.east);
  Pass pass{rman, geometry, old, result, true, pacer, held};
  if (only) {
    pass.only_nodes = only[0];
    pass.only_ways = only[1];
    pass.only_relations = only[2];
  }
  const bool past = new_date != Timestamp::NOW;
  pass.feed(new_set.nodes);
  if (past) pass.feed(new_set.attic_nodes);
  // Each kind is finished as soon as its current and historic new elements are fed, so every old
  // element of that kind has had its chance to be matched.
  finish_kind<Node_Skeleton>(rman, old, result, adiff, held);
  pass.feed(new_set.ways);
  if (past) pass.feed(new_set.attic_ways);
  finish_kind<Way_Skeleton>(rman, old, result, adiff, held);
  pass.feed(new_set.relations);
  if (past) pass.feed(new_set.attic_relations);
  finish_kind<Relation_Skeleton>(rman, old, result, adiff, held);
}

Set_Comparison::Set_Comparison(Resource_Manager& rman, const Statement& stmt,
                               const Set& old_set, uint64_t old_date)
    : old_set_bytes_(eval_set_with_values(old_set)), old_date_(old_date) {
  rman.health_check(stmt, 0, old_set_bytes_);
  // The bytes come from the argument in the initializer list, so the health check runs before this
  // copy allocates them.
  old_set_ = old_set;
  rman.hold_value_bytes(old_set_bytes_);
}

void Set_Comparison::release_old_side(Resource_Manager& rman) {
  old_set_ = Set();
  old_ = Old_Lists();
  rman.release_value_bytes(old_set_bytes_);
  // Zeroing the count makes a second call release nothing more.
  old_set_bytes_ = 0;
}

Diff_Set Set_Comparison::compare_to_lhs(Resource_Manager& rman, const Statement& stmt,
                                        const Set& new_set, double south, double north,
                                        double west, double east, bool adiff) {
  Diff_Set result;
  // The old side is consumed by the first comparison; a second one has
  // nothing left to compare against.
  if (compared_) return result;
  compared_ = true;

  Held_Value held(Value_Watch(rman, stmt), 0);
  run_passes(rman, stmt, old_set_, old_date_, new_set, {south, north, west, east}, adiff, old_,
             result, held);
  Paced_Work work{Value_Watch(rman, stmt)};
  compare_deriveds(old_set_.deriveds, new_set.deriveds, result.deriveds_old, result.deriveds_new,
                   work);
  // Released only after compare_deriveds, which reads old_set_.deriveds.
  release_old_side(rman);
  return result;
}
