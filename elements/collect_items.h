#ifndef TESSEL_ELEMENTS_COLLECT_ITEMS_H
#define TESSEL_ELEMENTS_COLLECT_ITEMS_H

// Collection of current elements from one block file into an index-to-
// elements map: by index ranges (with pause and resume), by a list of
// indexes, or over the whole file. Collectors only append.

#include <cstdint>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "elements/element_kinds.h"
#include "elements/collection_context.h"
#include "elements/set.h"
#include "storage/block_backend.h"
#include "storage/transaction.h"

// Visited elements between two health checks of a collector: a few thousand,
// so the time and memory limits stop even a scan of the whole file, but never
// fewer than the result has indexes. Checks once summed the result index by
// index, which that spacing kept linear; it stays, so that a request over
// the memory limit is stopped at the same point and size as before.
constexpr uint32_t COLLECT_HEALTH_CADENCE = 1u << 12;

template <typename Index, typename Object>
bool health_check_due(uint32_t& count, const std::map<Index, std::vector<Object>>& result) {
  if (++count < COLLECT_HEALTH_CADENCE || count < result.size()) return false;
  count = 0;
  return true;
}

// Appends to a collector's result and keeps its size by eval_map's measure
// as it grows: summing the whole map at every health check walked a large
// result again and again. Elements come in index order, so the vector of
// the last index is kept at hand instead of looked up per element.
template <typename Index, typename Object>
class Result_Appender {
 public:
  explicit Result_Appender(std::map<Index, std::vector<Object>>& result_)
      : result(result_), last(result_.end()) {}

  void append(const Index& index, const Object& object) {
    if (last == result.end() || !(last->first == index)) {
      last = result.lower_bound(index);
      if (last == result.end() || index < last->first) {
        last = result.emplace_hint(last, index, std::vector<Object>());
        added += EVAL_BYTES_PER_INDEX;
      }
    }
    last->second.push_back(object);
    added += eval_bytes_per_element<Object>();
  }

  // Equal to eval_map(result); what the result held before is summed once,
  // at the first call, so that a collector without checks never sums it.
  uint64_t size() {
    if (!held_known) {
      held = eval_map(result) - added;
      held_known = true;
    }
    return held + added;
  }

 private:
  std::map<Index, std::vector<Object>>& result;
  uint64_t added = 0;
  uint64_t held = 0;
  bool held_known = false;
  typename std::map<Index, std::vector<Object>>::iterator last;
};

// Elements under the indexes `ranges` covers, from `lower` on. Returns true
// when it paused near the memory limit; `lower` then holds the first index
// not visited, and a new call with it goes on from there. A pause never
// splits an index. Without a statement there are no checks and no pause.
template <typename Index, typename Object, typename Predicate>
bool collect_items_range(const Statement* stmt, Collection_Context& rman,
                         const std::set<std::pair<Index, Index>>& ranges,
                         const Predicate& predicate, Index& lower,
                         std::map<Index, std::vector<Object>>& result) {
  Block_Backend<Index, Object> db(
      rman.get_transaction()->data_index(Element_Kind<Object>::current()));
  Result_Appender<Index, Object> appender(result);
  uint32_t count = 0;
  bool pause = false;
  for (auto it = db.begin_range(ranges.begin(), ranges.end(), lower); !(it == db.end_range());
       ++it) {
    if (pause && !(it.index() == lower)) {
      lower = it.index();
      return true;
    }
    if (health_check_due(count, result)) {
      if (stmt) {
        pause = rman.health_check(*stmt, 0, appender.size());
        lower = it.index();
      }
    }
    if (predicate.match(it.handle())) appender.append(it.index(), it.object());
  }
  return false;
}

// Elements under the indexes of `indexes`, a sorted vector or an ordered set.
template <typename Index, typename Object, typename Container, typename Predicate>
void collect_items_discrete(const Statement* stmt, Collection_Context& rman,
                            const File_Properties* file_kind, const Container& indexes,
                            const Predicate& predicate,
                            std::map<Index, std::vector<Object>>& result) {
  Block_Backend<Index, Object, typename Container::const_iterator> db(
      rman.get_transaction()->data_index(file_kind));
  Result_Appender<Index, Object> appender(result);
  uint32_t count = 0;
  for (auto it = db.begin_discrete(indexes.begin(), indexes.end());
       !(it == db.end_discrete()); ++it) {
    if (health_check_due(count, result)) {
      if (stmt) rman.health_check(*stmt, 0, appender.size());
    }
    if (predicate.match(it.handle())) appender.append(it.index(), it.object());
  }
}

// Every element of the file.
template <typename Index, typename Object, typename Predicate>
void collect_items_flat(const Statement& stmt, Collection_Context& rman,
                        const File_Properties* file_kind, const Predicate& predicate,
                        std::map<Index, std::vector<Object>>& result) {
  Block_Backend<Index, Object> db(rman.get_transaction()->data_index(file_kind));
  Result_Appender<Index, Object> appender(result);
  uint32_t count = 0;
  for (auto it = db.begin_flat(); !(it == db.end_flat()); ++it) {
    if (health_check_due(count, result)) {
      rman.health_check(stmt, 0, appender.size());
    }
    if (predicate.match(it.handle())) appender.append(it.index(), it.object());
  }
}

#endif
