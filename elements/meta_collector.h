#ifndef TESSEL_ELEMENTS_META_COLLECTOR_H
#define TESSEL_ELEMENTS_META_COLLECTOR_H

// Version metadata of the elements of one element map: a forward cursor
// over a metadata file, restricted to the map's indexes, holding the
// records of one index at a time, sorted in a vector. Returned pointers live
// until the cached index changes. The file is read only when asked, so that
// a collector made or reset and not asked again (as in a loop printing one
// element per pass) reads nothing.

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "storage/block_backend.h"
#include "storage/metadata_records.h"
#include "storage/timestamp.h"
#include "storage/transaction.h"

template <typename Index, typename Id>
class Meta_Collector {
 public:
  using Record = OSM_Element_Metadata_Skeleton<Id>;

  // Without a file kind the collector finds nothing.
  template <typename Element>
  Meta_Collector(const std::map<Index, std::vector<Element>>& items, Transaction& transaction,
                 const File_Properties* meta_file) {
    if (!meta_file) return;
    for (const auto& entry : items) used_indices.insert(entry.first);
    meta_db = std::make_unique<Db>(transaction.data_index(meta_file));
  }
  Meta_Collector(const Meta_Collector&) = delete;
  Meta_Collector& operator=(const Meta_Collector&) = delete;

  // Back to the first requested index that has records, read at the next ask.
  void reset() {
    rewound = true;
    current_index.reset();
    current_objects.clear();
  }

  // Forward to the first index at or after `index` that has records.
  void update_current_objects(const Index& index) {
    current_objects.clear();
    while (!at_end() && db_it->index() < index) ++*db_it;
    if (at_end()) return;
    current_index = db_it->index();
    load_current();
  }

  // The record of the version of `ref` current just before `timestamp`.
  const Record* get(const Index& index, const Id& ref, uint64_t timestamp) {
    if (!meta_db) return nullptr;
    move_to(index);
    auto it = std::lower_bound(current_objects.begin(), current_objects.end(),
                               Record(ref, 0, timestamp, 0, 0));
    if (it == current_objects.begin()) return nullptr;
    --it;
    return it->ref == ref ? &*it : nullptr;
  }

  // The record of `ref` with the smallest timestamp.
  const Record* get(const Index& index, const Id& ref) {
    if (!meta_db) return nullptr;
    move_to(index);
    auto it = std::lower_bound(current_objects.begin(), current_objects.end(),
                               Record(ref, 0, 0, 0, 0));
    return it != current_objects.end() && it->ref == ref ? &*it : nullptr;
  }

 private:
  using Db = Block_Backend<Index, Record>;
  using Iterator = typename Db::Discrete_Iterator;

  bool at_end() const { return !db_it || *db_it == meta_db->end_discrete(); }

  void rewind() {
    rewound = false;
    db_it.reset();
    current_index.reset();
    current_objects.clear();
    db_it = std::make_unique<Iterator>(meta_db->begin_discrete(used_indices.begin(),
                                                               used_indices.end()));
    if (at_end()) return;
    current_index = db_it->index();
    load_current();
  }

  // The records of the current index, sorted; of equal ones the first in
  // file order stays.
  void load_current() {
    while (!at_end() && db_it->index() == *current_index) {
      current_objects.push_back(db_it->object());
      ++*db_it;
    }
    if (!std::is_sorted(current_objects.begin(), current_objects.end()))
      std::stable_sort(current_objects.begin(), current_objects.end());
    current_objects.erase(std::unique(current_objects.begin(), current_objects.end(),
                                      [](const Record& lhs, const Record& rhs) {
                                        return !(lhs < rhs) && !(rhs < lhs);
                                      }),
                          current_objects.end());
  }

  void move_to(const Index& index) {
    if (rewound) rewind();
    if (!current_index) return;
    if (index < *current_index) {
      rewind();
      if (!current_index) return;
    }
    if (*current_index < index) update_current_objects(index);
  }

  std::set<Index> used_indices;
  std::unique_ptr<Db> meta_db;
  std::unique_ptr<Iterator> db_it;
  std::optional<Index> current_index;
  std::vector<Record> current_objects;
  // Set until the first ask after construction or reset().
  bool rewound = true;
};

// Metadata of historic versions: the current file answers when it holds a
// record older than the version's expiry, else the historic file.
template <typename Index, typename Skeleton>
class Attic_Meta_Collector {
 public:
  using Id = typename Skeleton::Id_Type;
  using Record = OSM_Element_Metadata_Skeleton<Id>;

  Attic_Meta_Collector(const std::map<Index, std::vector<Attic<Skeleton>>>& items,
                       Transaction& transaction, const File_Properties* current_file,
                       const File_Properties* attic_file)
      : current(items, transaction, current_file), attic(items, transaction, attic_file) {}

  const Record* get(const Index& index, const Id& ref, uint64_t timestamp) {
    const Record* record = current.get(index, ref, timestamp);
    return record ? record : attic.get(index, ref, timestamp);
  }

 private:
  Meta_Collector<Index, Id> current;
  Meta_Collector<Index, Id> attic;
};

#endif
