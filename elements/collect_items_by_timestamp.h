/*
 * Gives the three walk forms (a key range resumed from `lower`, a list of indexes, or the whole
 * file) one path into collect_items_by_timestamp. For each kind it reads the current data and the
 * historic data of one element kind side by side. History_Files opens both backends from the
 * request's transaction, and each wrapper takes matching begin and end iterators from them. The
 * current versions go into one map and the historic versions into the other. Only the discrete
 * form can be given a date other than the request's.
 */
#ifndef TESSEL_ELEMENTS_COLLECT_ITEMS_BY_TIMESTAMP_H
#define TESSEL_ELEMENTS_COLLECT_ITEMS_BY_TIMESTAMP_H

// Collection of the versions valid at a past date: the current file and
// the history file of the element kind, read with iterators of the same
// form, merged by the history merge.

#include <map>
#include <set>
#include <utility>
#include <vector>

#include "elements/element_kinds.h"
#include "elements/history_merge.h"
#include "elements/collection_context.h"
#include "storage/block_backend.h"
#include "storage/transaction.h"

// The Iterator parameter defaults to the set iterator used by the range and flat forms. The
// discrete form passes Container::const_iterator so that the backends accept that container's
// iterators.
template <typename Index, typename Skeleton, typename Iterator = typename std::set<Index>::const_iterator>
struct History_Files {
  // Both backends come from the same transaction, and they are held by value. Each wrapper keeps
  // `files` local for the whole call, so the iterators taken from them are used only while it
  // exists.
  explicit History_Files(Collection_Context& rman)
      : current(rman.get_transaction()->data_index(Element_Kind<Skeleton>::current())),
        attic(rman.get_transaction()->data_index(Element_Kind<Skeleton>::attic())) {}

  Block_Backend<Index, Skeleton, Iterator> current;
  // The historic backend stores Element_Kind<Skeleton>::Attic_Record rather than Skeleton.
  Block_Backend<Index, typename Element_Kind<Skeleton>::Attic_Record, Iterator> attic;
};

// Never pauses: returns false and only starts both walks at `lower`.
template <typename Index, typename Skeleton, typename Predicate>
bool collect_items_range_by_timestamp(const Statement* stmt, Collection_Context& rman,
                                      const std::set<std::pair<Index, Index>>& ranges,
                                      const Predicate& predicate, Index& lower,
                                      std::map<Index, std::vector<Skeleton>>& current_result,
                                      std::map<Index, std::vector<Attic<Skeleton>>>& attic_result) {
  History_Files<Index, Skeleton> files(rman);
  // Both walks start from the same `lower` and the same ranges, so their records are read in the
  // same index order. Only this form hands on an Index pointer that is not null.
  return collect_items_by_timestamp(
      stmt, rman, files.current.begin_range(ranges.begin(), ranges.end(), lower),
      files.current.end_range(), files.attic.begin_range(ranges.begin(), ranges.end(), lower),
      files.attic.end_range(), predicate, &lower, rman.get_desired_timestamp(), current_result,
      attic_result);
}

// At an explicit date, whatever the request's date.
template <typename Index, typename Skeleton, typename Container, typename Predicate>
void collect_items_discrete_by_timestamp(const Statement* stmt, Collection_Context& rman,
                                         const Container& indexes, const Predicate& predicate,
                                         uint64_t timestamp,
                                         std::map<Index, std::vector<Skeleton>>& current_result,
                                         std::map<Index, std::vector<Attic<Skeleton>>>& attic_result) {
  History_Files<Index, Skeleton, typename Container::const_iterator> files(rman);
  // The null pointer is cast to Index* so the template still deduces Index. The result of the
  // merge is not used here.
  collect_items_by_timestamp(stmt, rman,
                             files.current.begin_discrete(indexes.begin(), indexes.end()),
                             files.current.end_discrete(),
                             files.attic.begin_discrete(indexes.begin(), indexes.end()),
                             files.attic.end_discrete(), predicate, static_cast<Index*>(nullptr),
                             timestamp, current_result, attic_result);
}

// Same as above, at the date the request asks for.
template <typename Index, typename Skeleton, typename Container, typename Predicate>
void collect_items_discrete_by_timestamp(const Statement* stmt, Collection_Context& rman,
                                         const Container& indexes, const Predicate& predicate,
                                         std::map<Index, std::vector<Skeleton>>& current_result,
                                         std::map<Index, std::vector<Attic<Skeleton>>>& attic_result) {
  collect_items_discrete_by_timestamp(stmt, rman, indexes, predicate,
                                      rman.get_desired_timestamp(), current_result, attic_result);
}

template <typename Index, typename Skeleton, typename Predicate>
void collect_items_flat_by_timestamp(const Statement& stmt, Collection_Context& rman,
                                     const Predicate& predicate,
                                     std::map<Index, std::vector<Skeleton>>& current_result,
                                     std::map<Index, std::vector<Attic<Skeleton>>>& attic_result) {
  History_Files<Index, Skeleton> files(rman);
  // Takes the statement by reference and passes its address, unlike the other forms.
  collect_items_by_timestamp(&stmt, rman, files.current.begin_flat(), files.current.end_flat(),
                             files.attic.begin_flat(), files.attic.end_flat(), predicate,
                             static_cast<Index*>(nullptr), rman.get_desired_timestamp(),
                             current_result, attic_result);
}

#endif
