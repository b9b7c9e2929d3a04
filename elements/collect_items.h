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
// fewer than the result has indexes, since each check sizes the result index
// by index and must not make a long scan quadratic.
constexpr uint32_t COLLECT_HEALTH_CADENCE = 1u << 12;

template <typename Index, typename Object>
bool health_check_due(uint32_t& count, const std::map<Index, std::vector<Object>>& result) {
  if (++count < COLLECT_HEALTH_CADENCE || count < result.size()) return false;
  count = 0;
  return true;
}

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
  uint32_t count = 0;
  bool pause = false;
  // The elements of one index come one after another: the map is searched
  // once per index, not once per element.
  std::vector<Object>* elements = nullptr;
  Index elements_index;
  for (auto it = db.begin_range(ranges.begin(), ranges.end(), lower); !(it == db.end_range());
       ++it) {
    if (pause && !(it.index() == lower)) {
      lower = it.index();
      return true;
    }
    if (health_check_due(count, result)) {
      if (stmt) {
        pause = rman.health_check(*stmt, 0, eval_map(result));
        lower = it.index();
      }
    }
    if (predicate.match(it.handle())) {
      if (!elements || !(it.index() == elements_index)) {
        elements_index = it.index();
        elements = &result[elements_index];
      }
      elements->push_back(it.object());
    }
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
  uint32_t count = 0;
  for (auto it = db.begin_discrete(indexes.begin(), indexes.end());
       !(it == db.end_discrete()); ++it) {
    if (health_check_due(count, result)) {
      if (stmt) rman.health_check(*stmt, 0, eval_map(result));
    }
    if (predicate.match(it.handle())) result[it.index()].push_back(it.object());
  }
}

// Every element of the file.
template <typename Index, typename Object, typename Predicate>
void collect_items_flat(const Statement& stmt, Collection_Context& rman,
                        const File_Properties* file_kind, const Predicate& predicate,
                        std::map<Index, std::vector<Object>>& result) {
  Block_Backend<Index, Object> db(rman.get_transaction()->data_index(file_kind));
  uint32_t count = 0;
  for (auto it = db.begin_flat(); !(it == db.end_flat()); ++it) {
    if (health_check_due(count, result)) {
      rman.health_check(stmt, 0, eval_map(result));
    }
    if (predicate.match(it.handle())) result[it.index()].push_back(it.object());
  }
}

#endif
