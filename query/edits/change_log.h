#ifndef TESSEL_QUERY_EDITS_CHANGE_LOG_H
#define TESSEL_QUERY_EDITS_CHANGE_LOG_H

// Ids of the elements the change log of one element kind lists inside a
// date window.

#include <algorithm>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "elements/set.h"
#include "query/edits/change_window.h"
#include "storage/block_backend.h"
#include "storage/metadata_records.h"
#include "storage/settings.h"
#include "storage/timestamp.h"
#include "storage/transaction.h"

namespace tessel::edits {

template <typename Skeleton>
struct Change_Log;

template <>
struct Change_Log<Node_Skeleton> {
  using Id = Uint64;
  static const File_Properties* file() { return attic_settings().NODE_CHANGELOG; }
};

template <>
struct Change_Log<Way_Skeleton> {
  using Id = Uint32_Index;
  static const File_Properties* file() { return attic_settings().WAY_CHANGELOG; }
};

template <>
struct Change_Log<Relation_Skeleton> {
  using Id = Uint32_Index;
  static const File_Properties* file() { return attic_settings().RELATION_CHANGELOG; }
};

struct Any_Id {
  template <typename Id>
  bool operator()(const Id&) const {
    return true;
  }
};

// The ids of a set's current and historic elements of one kind.
template <typename Id>
class Ids_In_Set {
 public:
  template <typename Index, typename Skeleton>
  Ids_In_Set(const std::map<Index, std::vector<Skeleton>>& current,
             const std::map<Index, std::vector<Attic<Skeleton>>>& attic) {
    for (const auto& entry : current)
      for (const Skeleton& element : entry.second) ids_.push_back(Id(element.id));
    for (const auto& entry : attic)
      for (const Attic<Skeleton>& element : entry.second) ids_.push_back(Id(element.id));
    std::sort(ids_.begin(), ids_.end());
    ids_.erase(std::unique(ids_.begin(), ids_.end()), ids_.end());
  }

  bool operator()(const Id& id) const { return std::binary_search(ids_.begin(), ids_.end(), id); }
  bool empty() const { return ids_.empty(); }

 private:
  std::vector<Id> ids_;
};

// Ascending, distinct ids of the entries in the window that `accept` takes;
// an element changed several times in the window comes once.
template <typename Skeleton, typename Accept>
std::vector<typename Change_Log<Skeleton>::Id> changed_ids(const Change_Window& window,
                                                           const Accept& accept,
                                                           Transaction& transaction) {
  using Id = typename Change_Log<Skeleton>::Id;
  std::vector<Id> ids;
  // A window that ends where it starts (or before) selects nothing.
  if (!(window.start < window.end)) return ids;
  std::set<std::pair<Timestamp, Timestamp>> range = {
      {Timestamp(window.start), Timestamp(window.end)}};
  Block_Backend<Timestamp, Change_Entry<Id>> log(
      transaction.data_index(Change_Log<Skeleton>::file()));
  for (auto it = log.begin_range(range.begin(), range.end()); !(it == log.end_range()); ++it) {
    const Id id = it.object().elem_id;
    if (accept(id)) ids.push_back(id);
  }
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  return ids;
}

}  // namespace tessel::edits

#endif
