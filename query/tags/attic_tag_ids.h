#ifndef TESSEL_QUERY_TAGS_ATTIC_TAG_IDS_H
#define TESSEL_QUERY_TAGS_ATTIC_TAG_IDS_H

// Candidate ids from the global tag files at a past date T. An entry of
// the current file is valid until NOW, a historic entry until its stored
// date; among the entries of one key and id valid after T, the one that
// ends first is the tag the element had at T.

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "query/tags/match_pacer.h"
#include "query/tags/regular_expression.h"
#include "storage/block_backend.h"
#include "storage/element_records.h"
#include "storage/tag_records.h"
#include "storage/timestamp.h"

// Per id: the validity end and the coarse index of the deciding entry.
template <typename Id>
using Dated_Ids = std::map<Id, std::pair<uint64_t, Uint31_Index>>;

template <typename Id>
using Current_Global_Tags = Block_Backend<Tag_Index_Global, Tag_Object_Global<Id>>;
template <typename Id>
using Attic_Global_Tags = Block_Backend<Tag_Index_Global, Attic<Tag_Object_Global<Id>>>;

namespace tessel::attic_ids {

using Key_Ranges = std::set<std::pair<Tag_Index_Global, Tag_Index_Global>>;

inline Key_Ranges key_range(const std::string& key) {
  return {{Tag_Index_Global(key, ""), Tag_Index_Global(key + std::string(1, '\0'), "")}};
}

template <typename Id>
void keep_earliest(Dated_Ids<Id>& ids, const Id& id, uint64_t end, Uint31_Index index) {
  auto& slot = ids[id];
  if (slot.first == 0 || end < slot.first) slot = {end, index};
}

template <typename Id>
void drop_if_earlier(Dated_Ids<Id>& ids, const Id& id, uint64_t end) {
  auto it = ids.find(id);
  if (it != ids.end() && end < it->second.first) ids.erase(it);
}

template <typename Iterator, typename Visit>
void walk(Iterator it, const Iterator& end, Visit visit) {
  for (; !(it == end); ++it) visit(it.index(), it.object());
}

// Current entries whose value `accept`s become valid until NOW; historic
// entries after T that are not void and accepted are kept when they end
// earlier; then every historic entry after T that `drops` removes an id
// whose kept entry ends later.
template <typename Id, typename Accept, typename Drops>
Dated_Ids<Id> collect_over_key(const Key_Ranges& ranges, uint64_t timestamp,
                               Current_Global_Tags<Id>& current, Attic_Global_Tags<Id>& attic,
                               Accept accept, Drops drops) {
  Dated_Ids<Id> ids;
  walk(current.begin_range(ranges.begin(), ranges.end()), current.end_range(),
       [&](const Tag_Index_Global& group, const Tag_Object_Global<Id>& object) {
         if (accept(group)) ids[object.id] = {Timestamp::NOW, Uint31_Index(object.idx.value)};
       });
  walk(attic.begin_range(ranges.begin(), ranges.end()), attic.end_range(),
       [&](const Tag_Index_Global& group, const Attic<Tag_Object_Global<Id>>& object) {
         if (object.timestamp > timestamp && group.value != void_tag_value() && accept(group))
           keep_earliest(ids, object.id, object.timestamp, Uint31_Index(object.idx.value));
       });
  walk(attic.begin_range(ranges.begin(), ranges.end()), attic.end_range(),
       [&](const Tag_Index_Global& group, const Attic<Tag_Object_Global<Id>>& object) {
         if (object.timestamp > timestamp && drops(group))
           drop_if_earlier(ids, object.id, object.timestamp);
       });
  return ids;
}

}  // namespace tessel::attic_ids

// Elements that had key k with value v at T.
template <typename Id>
Dated_Ids<Id> collect_attic_kv(const std::string& key, const std::string& value,
                               uint64_t timestamp, Current_Global_Tags<Id>& current,
                               Attic_Global_Tags<Id>& attic) {
  return tessel::attic_ids::collect_over_key<Id>(
      tessel::attic_ids::key_range(key), timestamp, current, attic,
      [&value](const Tag_Index_Global& group) { return group.value == value; },
      [](const Tag_Index_Global&) { return true; });
}

// Elements that had key k at T.
template <typename Id>
Dated_Ids<Id> collect_attic_k(const std::string& key, uint64_t timestamp,
                              Current_Global_Tags<Id>& current, Attic_Global_Tags<Id>& attic) {
  return tessel::attic_ids::collect_over_key<Id>(
      tessel::attic_ids::key_range(key), timestamp, current, attic,
      [](const Tag_Index_Global&) { return true; },
      [](const Tag_Index_Global& group) { return group.value == void_tag_value(); });
}

// Elements that had key k with a value matching the pattern at T.
template <typename Id>
Dated_Ids<Id> collect_attic_kregv(const std::string& key, const Regular_Expression& value,
                                  uint64_t timestamp, Current_Global_Tags<Id>& current,
                                  Attic_Global_Tags<Id>& attic, Match_Pacer& pacer) {
  return tessel::attic_ids::collect_over_key<Id>(
      tessel::attic_ids::key_range(key), timestamp, current, attic,
      [&value, &pacer](const Tag_Index_Global& group) {
        return group.value != void_tag_value() && pacer.matches(value, group.value);
      },
      [](const Tag_Index_Global&) { return true; });
}

// Elements that had, at T, some key matching `key` with a value matching
// `value`. `key_ranges` are the ranges of the matching keys of the current
// keys file; keys that only history knows are found by a full walk of it.
template <typename Id>
Dated_Ids<Id> collect_attic_regkregv(const Regular_Expression& key,
                                     const Regular_Expression& value,
                                     const tessel::attic_ids::Key_Ranges& key_ranges,
                                     uint64_t timestamp, Current_Global_Tags<Id>& current,
                                     Attic_Global_Tags<Id>& attic, Match_Pacer& pacer) {
  using tessel::attic_ids::walk;
  std::map<Id, std::map<std::string, std::pair<uint64_t, Uint31_Index>>> by_key;
  walk(current.begin_range(key_ranges.begin(), key_ranges.end()), current.end_range(),
       [&](const Tag_Index_Global& group, const Tag_Object_Global<Id>& object) {
         if (pacer.matches(value, group.value))
           by_key[object.id][group.key] = {Timestamp::NOW, Uint31_Index(object.idx.value)};
       });
  // The key test runs once per run of groups of one key.
  auto key_matcher = [&key, &pacer]() {
    return [&key, &pacer, last = void_tag_value(),
            matched = false](const std::string& text) mutable {
      if (text != last) {
        last = text;
        matched = pacer.matches(key, text);
      }
      return matched;
    };
  };
  auto matches_key = key_matcher();
  walk(attic.begin_flat(), attic.end_flat(),
       [&](const Tag_Index_Global& group, const Attic<Tag_Object_Global<Id>>& object) {
         if (object.timestamp <= timestamp || !matches_key(group.key) ||
             group.value == void_tag_value() || !pacer.matches(value, group.value))
           return;
         auto& slot = by_key[object.id][group.key];
         if (slot.first == 0 || object.timestamp < slot.first)
           slot = {object.timestamp, Uint31_Index(object.idx.value)};
       });
  auto matches_key_again = key_matcher();
  walk(attic.begin_flat(), attic.end_flat(),
       [&](const Tag_Index_Global& group, const Attic<Tag_Object_Global<Id>>& object) {
         if (object.timestamp <= timestamp || !matches_key_again(group.key)) return;
         auto id_it = by_key.find(object.id);
         if (id_it == by_key.end()) return;
         auto key_it = id_it->second.find(group.key);
         if (key_it != id_it->second.end() && object.timestamp < key_it->second.first)
           id_it->second.erase(key_it);
       });
  Dated_Ids<Id> ids;
  for (const auto& entry : by_key)
    if (!entry.second.empty()) ids[entry.first] = entry.second.begin()->second;
  return ids;
}

#endif
