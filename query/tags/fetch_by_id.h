#ifndef TESSEL_QUERY_TAGS_FETCH_BY_ID_H
#define TESSEL_QUERY_TAGS_FETCH_BY_ID_H

// Reads a query's candidates from the element files: within index ranges,
// limited to (or excluding) an id list, current data or the versions valid
// at the request's date. The read by ranges can pause near the memory
// limit and go on later.

#include <map>
#include <vector>

#include "elements/collect_items.h"
#include "elements/collect_items_by_timestamp.h"
#include "elements/predicates.h"
#include "query/tags/index_ranges.h"
#include "storage/timestamp.h"

namespace tessel::fetch_detail {

template <typename Index, typename Skeleton, typename Predicate>
bool read_ranges(const Statement& stmt, Collection_Context& rman, const Index_Ranges<Index>& ranges,
                 const Predicate& predicate, Index* resume,
                 std::map<Index, std::vector<Skeleton>>& current,
                 std::map<Index, std::vector<Attic<Skeleton>>>& attic) {
  Index lower = resume ? *resume : ranges.begin()->first;
  while (true) {
    const bool paused =
        rman.get_desired_timestamp() == Timestamp::NOW
            ? collect_items_range(&stmt, rman, ranges, predicate, lower, current)
            : collect_items_range_by_timestamp(&stmt, rman, ranges, predicate, lower, current,
                                               attic);
    if (!paused) return false;
    if (resume) {
      *resume = lower;
      return true;
    }
  }
}

}  // namespace tessel::fetch_detail

// Fills both maps (emptied first) with the elements in `ranges` whose id is
// in `ids` (or not in it, with `ids_exclude`); without ranges only an
// exclusion list reads anything, then the whole file. True when the read
// paused: `resume` then holds where to go on.
template <typename Index, typename Skeleton>
bool get_elements_by_id_from_db(std::map<Index, std::vector<Skeleton>>& current,
                                std::map<Index, std::vector<Attic<Skeleton>>>& attic,
                                const std::vector<typename Skeleton::Id_Type>& ids,
                                bool ids_exclude, const Index_Ranges<Index>& ranges,
                                Index* resume, const Statement& stmt, Collection_Context& rman) {
  using namespace tessel::fetch_detail;
  current.clear();
  attic.clear();
  const Id_Predicate<Skeleton> listed(ids);
  if (ids.empty()) {
    if (ranges.empty()) return false;
    return read_ranges(stmt, rman, ranges, Trivial_Predicate<Skeleton>(), resume, current, attic);
  }
  if (!ids_exclude) {
    if (ranges.empty()) return false;
    return read_ranges(stmt, rman, ranges, listed, resume, current, attic);
  }
  const Not_Predicate<Skeleton, Id_Predicate<Skeleton>> unlisted(listed);
  if (!ranges.empty()) return read_ranges(stmt, rman, ranges, unlisted, resume, current, attic);
  if (rman.get_desired_timestamp() == Timestamp::NOW)
    collect_items_flat(stmt, rman, Element_Kind<Skeleton>::current(), unlisted, current);
  else
    collect_items_flat_by_timestamp(stmt, rman, unlisted, current, attic);
  return false;
}

#endif
