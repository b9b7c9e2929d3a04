#ifndef TESSEL_ELEMENTS_TAG_STORE_H
#define TESSEL_ELEMENTS_TAG_STORE_H

// Tags of the elements of one element map. After prefetch_all it holds the
// tags of one coarse index at a time and follows the caller through the
// map in index order. Returned vectors live until the held tags change.
// (Printing in id order gathers tags per chunk instead: chunk_tags.h.)

#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "elements/element_kinds.h"
#include "elements/tag_collection.h"
#include "storage/area_records.h"
#include "storage/block_backend.h"
#include "storage/transaction.h"

namespace tessel::tag_detail {

// The current and historic local tag files of a kind; areas have no history.
template <typename Skeleton>
std::pair<const File_Properties*, const File_Properties*> tag_files() {
  return {Element_Kind<Skeleton>::tags_local(), Element_Kind<Skeleton>::attic_tags_local()};
}
template <>
inline std::pair<const File_Properties*, const File_Properties*> tag_files<Area_Skeleton>() {
  return {area_settings().AREA_TAGS_LOCAL, nullptr};
}

}  // namespace tessel::tag_detail

template <typename Index, typename Skeleton>
class Tag_Store {
 public:
  using Id = typename Tag_Id<Skeleton>::type;

  explicit Tag_Store(Transaction& transaction_)
      : transaction(transaction_),
        current_kind(tessel::tag_detail::tag_files<Skeleton>().first),
        attic_kind(tessel::tag_detail::tag_files<Skeleton>().second) {}
  Tag_Store(const Tag_Store&) = delete;
  Tag_Store& operator=(const Tag_Store&) = delete;

  void prefetch_all(const std::map<Index, std::vector<Skeleton>>& items) {
    use_prefetched = true;
    generate_ids_by_coarse(ids_by_coarse, items);
    ranges.clear();
    formulate_range_query(ranges, ids_by_coarse);
    open_cursors(false);
    if (ids_by_coarse.empty()) return;
    tags.clear();
    current_coarse = ids_by_coarse.begin()->first;
    collect_current();
  }

  void prefetch_all(const std::map<Index, std::vector<Attic<Skeleton>>>& items) {
    use_prefetched = true;
    generate_ids_by_coarse(attic_ids_by_coarse, items);
    ranges.clear();
    formulate_range_query(ranges, attic_ids_by_coarse);
    open_cursors(true);
    if (attic_ids_by_coarse.empty()) return;
    attic_tags.clear();
    current_coarse = attic_ids_by_coarse.begin()->first;
    collect_current();
  }

  // Null when the store holds no tags for the element.
  const Tag_List* get(const Index& index, const Skeleton& element) {
    move_to(index);
    auto it = tags.find(Id(element.id));
    return it == tags.end() ? nullptr : &it->second;
  }

  // Tags of one version of an element, found by its id and expiry.
  const Tag_List* get(const Index& index, const Attic<Skeleton>& element) {
    move_to(index);
    auto it = attic_tags.find(Attic<Id>(Id(element.id), element.timestamp));
    return it == attic_tags.end() ? nullptr : &it->second;
  }

 private:
  using Current_Db = Block_Backend<Tag_Index_Local, Id>;
  using Attic_Db = Block_Backend<Tag_Index_Local, Attic<Id>>;

  void open_cursors(bool with_attic) {
    tag_it.reset();
    tag_db = std::make_unique<Current_Db>(transaction.data_index(current_kind));
    tag_it = std::make_unique<typename Current_Db::Range_Iterator>(
        tag_db->begin_range(ranges.begin(), ranges.end()));
    if (!with_attic) return;
    attic_tag_it.reset();
    attic_tag_db = std::make_unique<Attic_Db>(transaction.data_index(attic_kind));
    attic_tag_it = std::make_unique<typename Attic_Db::Range_Iterator>(
        attic_tag_db->begin_range(ranges.begin(), ranges.end()));
  }

  void collect_current() {
    if (attic_tag_db)
      collect_attic_tags(attic_tags, *tag_it, tag_db->end_range(), *attic_tag_it,
                         attic_tag_db->end_range(), attic_ids_by_coarse[current_coarse],
                         current_coarse);
    else
      collect_tags(tags, *tag_it, tag_db->end_range(), ids_by_coarse[current_coarse],
                   current_coarse);
  }

  void move_to(const Index& index) {
    if (!use_prefetched) return;
    const uint32_t coarse = coarse_of(index.value);
    if (coarse == current_coarse) return;
    if (coarse < current_coarse) {
      tag_it = std::make_unique<typename Current_Db::Range_Iterator>(
          tag_db->begin_range(ranges.begin(), ranges.end()));
      if (attic_tag_db)
        attic_tag_it = std::make_unique<typename Attic_Db::Range_Iterator>(
            attic_tag_db->begin_range(ranges.begin(), ranges.end()));
    }
    tags.clear();
    attic_tags.clear();
    current_coarse = coarse;
    collect_current();
  }

  std::map<Id, Tag_List> tags;
  Attic_Tag_Map<Id> attic_tags;
  Transaction& transaction;
  const File_Properties* current_kind;
  const File_Properties* attic_kind;
  bool use_prefetched = false;
  uint32_t current_coarse = 0;
  std::map<uint32_t, std::vector<Id>> ids_by_coarse;
  std::map<uint32_t, std::vector<Attic<Id>>> attic_ids_by_coarse;
  Tag_Ranges ranges;
  // Iterators after their backends, so they are destroyed first.
  std::unique_ptr<Current_Db> tag_db;
  std::unique_ptr<Attic_Db> attic_tag_db;
  std::unique_ptr<typename Current_Db::Range_Iterator> tag_it;
  std::unique_ptr<typename Attic_Db::Range_Iterator> attic_tag_it;
};

#endif
