#ifndef TESSEL_ELEMENTS_TAG_COLLECTION_H
#define TESSEL_ELEMENTS_TAG_COLLECTION_H

// Reading the local tag files for the elements of a map: ids grouped by
// coarse index, one tag-file range per coarse index, and the tags of the
// ids of one coarse index, current or as they were for a historic version.

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "storage/area_records.h"
#include "storage/block_backend.h"
#include "storage/element_records.h"
#include "storage/tag_records.h"
#include "storage/timestamp.h"

using Tag_List = std::vector<std::pair<std::string, std::string>>;
using Tag_Ranges = std::set<std::pair<Tag_Index_Local, Tag_Index_Local>>;

// Historic tags are kept per version, so that several versions of one
// element in a set each get their own tags.
template <typename Id>
using Attic_Tag_Map = std::map<Attic<Id>, Tag_List>;

// Id type under which the tag files name an element of a kind.
template <typename Element>
struct Tag_Id {
  using type = typename Element::Id_Type;
};
template <>
struct Tag_Id<Area_Skeleton> {
  using type = Uint32_Index;
};

inline uint32_t coarse_of(uint32_t index) { return index & 0x7fffff00u; }

namespace tessel::tag_detail {

template <typename Id>
void normalise(std::vector<Id>& ids) {
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end(),
                        [](const Id& a, const Id& b) { return !(a < b) && !(b < a); }),
            ids.end());
}

}  // namespace tessel::tag_detail

// Plain ids of the elements by coarse index, sorted and distinct.
template <typename Index, typename Element>
void generate_ids_by_coarse(std::map<uint32_t, std::vector<typename Tag_Id<Element>::type>>& ids,
                            const std::map<Index, std::vector<Element>>& items) {
  using Id = typename Tag_Id<Element>::type;
  for (const auto& entry : items) {
    auto& into = ids[coarse_of(entry.first.value)];
    for (const Element& element : entry.second) into.push_back(Id(element.id));
  }
  for (auto& entry : ids) tessel::tag_detail::normalise(entry.second);
}

// (id, expiry) of the historic versions by coarse index, sorted and distinct.
template <typename Index, typename Skeleton>
void generate_ids_by_coarse(
    std::map<uint32_t, std::vector<Attic<typename Skeleton::Id_Type>>>& ids,
    const std::map<Index, std::vector<Attic<Skeleton>>>& items) {
  using Id = typename Skeleton::Id_Type;
  for (const auto& entry : items) {
    auto& into = ids[coarse_of(entry.first.value)];
    for (const Attic<Skeleton>& element : entry.second)
      into.emplace_back(Id(element.id), element.timestamp);
  }
  for (auto& entry : ids) tessel::tag_detail::normalise(entry.second);
}

template <typename Id>
void formulate_range_query(Tag_Ranges& ranges, const std::map<uint32_t, std::vector<Id>>& ids) {
  for (const auto& entry : ids)
    ranges.insert({Tag_Index_Local(entry.first, "", ""), Tag_Index_Local(entry.first + 1, "", "")});
}

inline void formulate_range_query(Tag_Ranges& ranges, const std::set<Uint31_Index>& indexes) {
  for (const Uint31_Index& index : indexes)
    ranges.insert({Tag_Index_Local(index.value, "", ""), Tag_Index_Local(index.value + 1, "", "")});
}

template <typename Index, typename Element>
void generate_index_query(std::set<Index>& indexes,
                          const std::map<Index, std::vector<Element>>& items) {
  for (const auto& entry : items) indexes.insert(entry.first);
}

namespace tessel::tag_detail {

template <typename Iterator>
void skip_to_coarse(Iterator& it, const Iterator& end, uint32_t coarse) {
  while (!(it == end) && coarse_of(it.index().index) < coarse) ++it;
}

template <typename Iterator>
bool in_coarse(Iterator& it, const Iterator& end, uint32_t coarse) {
  return !(it == end) && coarse_of(it.index().index) == coarse;
}

template <typename Id>
bool has_id(const std::vector<Id>& ids, const Id& id) {
  return std::binary_search(ids.begin(), ids.end(), id);
}

// Any version of `id` with a timestamp at most `until`.
template <typename Id>
bool has_version_until(const std::vector<Attic<Id>>& versions, const Id& id, uint64_t until) {
  auto first = std::lower_bound(versions.begin(), versions.end(), Attic<Id>(id, 0));
  return first != versions.end() && first->value == id.value && first->timestamp <= until;
}

// Adds the group's pairs to `target`: keys the target already holds from an
// earlier group are skipped, all pairs of a key the group brings are kept.
inline void merge_group(Tag_List& target, const Tag_List& group) {
  const Tag_List::value_type* last_added = nullptr;
  for (const auto& pair : group) {
    if (last_added && last_added->first == pair.first) {
      target.push_back(pair);
      last_added = &pair;
      continue;
    }
    const bool known = std::any_of(target.begin(), target.end(),
                                   [&pair](const auto& held) { return held.first == pair.first; });
    if (known) {
      last_added = nullptr;
    } else {
      target.push_back(pair);
      last_added = &pair;
    }
  }
}

inline void remove_void_values(Tag_List& tags) {
  for (size_t i = 0; i < tags.size();) {
    if (tags[i].second == void_tag_value()) {
      tags[i] = tags.back();
      tags.pop_back();
    } else {
      ++i;
    }
  }
}

}  // namespace tessel::tag_detail

// Tags of the listed ids in coarse index `coarse`; the iterator ends on the
// first entry of a later coarse index.
template <typename Id, typename Iterator>
void collect_tags(std::map<Id, Tag_List>& tags, Iterator& it, const Iterator& end,
                  const std::vector<Id>& ids, uint32_t coarse) {
  tessel::tag_detail::skip_to_coarse(it, end, coarse);
  for (; tessel::tag_detail::in_coarse(it, end, coarse); ++it) {
    const Id& id = it.object();
    if (tessel::tag_detail::has_id(ids, id))
      tags[id].emplace_back(it.index().key, it.index().value);
  }
}

// Tags each listed version had: for every key the entries of the first
// historic group not older than the version, else the current tags. Void
// values mean the key was absent and are dropped.
template <typename Id, typename Current_Iterator, typename Attic_Iterator>
void collect_attic_tags(Attic_Tag_Map<Id>& tags, Current_Iterator& current_it,
                        const Current_Iterator& current_end, Attic_Iterator& attic_it,
                        const Attic_Iterator& attic_end, const std::vector<Attic<Id>>& versions,
                        uint32_t coarse) {
  using namespace tessel::tag_detail;
  std::map<Attic<Id>, Tag_List> groups;
  skip_to_coarse(current_it, current_end, coarse);
  for (; in_coarse(current_it, current_end, coarse); ++current_it) {
    const Id& id = current_it.object();
    if (has_version_until(versions, id, Timestamp::NOW))
      groups[Attic<Id>(id, Timestamp::NOW)].emplace_back(current_it.index().key,
                                                         current_it.index().value);
  }
  skip_to_coarse(attic_it, attic_end, coarse);
  for (; in_coarse(attic_it, attic_end, coarse); ++attic_it) {
    const Attic<Id>& entry = attic_it.object();
    if (has_version_until(versions, Id(entry), entry.timestamp))
      groups[entry].emplace_back(attic_it.index().key, attic_it.index().value);
  }
  for (const auto& group : groups) {
    const Id id = group.first;
    for (auto it = std::lower_bound(versions.begin(), versions.end(), Attic<Id>(id, 0));
         it != versions.end() && it->value == id.value && it->timestamp <= group.first.timestamp;
         ++it)
      merge_group(tags[*it], group.second);
  }
  for (auto& entry : tags) remove_void_values(entry.second);
}

#endif
