#ifndef TESSEL_ELEMENTS_GET_INDEXES_H
#define TESSEL_ELEMENTS_GET_INDEXES_H

// From element ids to the indexes under which their current and historic
// versions are stored, through the id-to-index map files.

#include <algorithm>
#include <set>
#include <type_traits>
#include <utility>
#include <vector>

#include "elements/element_kinds.h"
#include "elements/collection_context.h"
#include "storage/block_backend.h"
#include "storage/random_file.h"
#include "storage/timestamp.h"
#include "storage/transaction.h"

namespace tessel::index_lookup {

// History map value of an id whose versions lie under several indexes.
constexpr uint32_t SEVERAL_INDEXES = 0xFF;

template <typename Index>
void sort_unique(std::vector<Index>& indexes) {
  std::sort(indexes.begin(), indexes.end());
  indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
}

// Appends the current index of every id; 0 for an id the map does not hold.
template <typename Skeleton>
void add_current_indexes(const std::vector<typename Skeleton::Id_Type>& ids, Transaction& transaction,
                         std::vector<typename Element_Kind<Skeleton>::Index>& out) {
  using Index = typename Element_Kind<Skeleton>::Index;
  Random_File<typename Skeleton::Id_Type, Index> map(
      transaction.random_index(Element_Kind<Skeleton>::current()));
  for (const auto& id : ids) out.push_back(map.get(id));
}

// Appends every historic index of the ids.
template <typename Skeleton>
void add_attic_indexes(const std::vector<typename Skeleton::Id_Type>& ids, Transaction& transaction,
                       std::vector<typename Element_Kind<Skeleton>::Index>& out) {
  using Id = typename Skeleton::Id_Type;
  using Index = typename Element_Kind<Skeleton>::Index;
  // The index list file is keyed by the id as a plain number.
  using List_Key = std::conditional_t<std::is_same<Id, Uint64>::value, Uint64, Uint32_Index>;
  std::set<List_Key> several;
  {
    Random_File<Id, Index> map(transaction.random_index(Element_Kind<Skeleton>::attic()));
    for (const auto& id : ids) {
      const Index value = map.get(id);
      if (value.value == 0) continue;
      if (value.value == SEVERAL_INDEXES)
        several.insert(List_Key(id.value));
      else
        out.push_back(value);
    }
  }
  if (several.empty()) return;
  Block_Backend<List_Key, Index> list(
      transaction.data_index(Element_Kind<Skeleton>::attic_indexes()));
  for (auto it = list.begin_discrete(several.begin(), several.end());
       !(it == list.end_discrete()); ++it)
    out.push_back(it.object());
}

}  // namespace tessel::index_lookup

// Sorted, distinct indexes of the current versions of `ids`, and of their
// historic versions when the request looks at the past or `with_history`
// is set. Ids beyond every map are absent.
template <typename Index, typename Skeleton>
std::vector<Index> get_indexes_(const std::vector<typename Skeleton::Id_Type>& ids,
                                Collection_Context& rman, bool with_history = false) {
  Transaction& transaction = *rman.get_transaction();
  std::vector<Index> result;
  tessel::index_lookup::add_current_indexes<Skeleton>(ids, transaction, result);
  tessel::index_lookup::sort_unique(result);
  if (rman.get_desired_timestamp() != Timestamp::NOW || with_history) {
    tessel::index_lookup::add_attic_indexes<Skeleton>(ids, transaction, result);
    tessel::index_lookup::sort_unique(result);
  }
  return result;
}

// The indexes of the current and, at a past date, of the historic versions
// of relations, as two sorted lists.
template <typename Index, typename Skeleton>
std::pair<std::vector<Index>, std::vector<Index>> get_indexes(
    const std::vector<typename Skeleton::Id_Type>& ids, Collection_Context& rman) {
  Transaction& transaction = *rman.get_transaction();
  std::pair<std::vector<Index>, std::vector<Index>> result;
  tessel::index_lookup::add_current_indexes<Skeleton>(ids, transaction, result.first);
  tessel::index_lookup::sort_unique(result.first);
  if (rman.get_desired_timestamp() == Timestamp::NOW) return result;
  tessel::index_lookup::add_attic_indexes<Skeleton>(ids, transaction, result.second);
  tessel::index_lookup::sort_unique(result.second);
  return result;
}

#endif
