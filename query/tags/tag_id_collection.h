#ifndef TESSEL_QUERY_TAGS_TAG_ID_COLLECTION_H
#define TESSEL_QUERY_TAGS_TAG_ID_COLLECTION_H

// Candidate ids from the global tag files, before any element is read:
// the ids that pass all positive tag filters, and the ids that some
// negated filter matches, now or, through the history collectors, at a
// past date.

#include <algorithm>
#include <memory>
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "elements/collection_context.h"
#include "elements/huge_page_lists.h"
#include "elements/sort_by_key.h"
#include "query/statement.h"
#include "query/tags/attic_tag_ids.h"
#include "query/tags/tag_filters.h"
#include "storage/block_backend.h"
#include "storage/settings.h"
#include "storage/tag_records.h"
#include "storage/transaction.h"

// How the query's clauses limit the use of the tag index.
enum Query_Filter_Strategy {
  ids_from_tags = 0,
  ids_from_tags_bounded = 1,
  ids_from_key_values = 2
};

// Beyond this many ids the first filter is given up when a clause can
// deliver the candidates instead.
constexpr std::size_t TAG_ID_LIMIT = 1u << 20;

using Global_Tag_Ranges = std::set<std::pair<Tag_Index_Global, Tag_Index_Global>>;

namespace tessel::tag_ids {

// All groups of one key, whatever the value.
inline void add_key_range(Global_Tag_Ranges& ranges, const std::string& key) {
  ranges.insert({Tag_Index_Global(key, ""), Tag_Index_Global(key + std::string(1, '\0'), "")});
}

template <typename Id>
using Id_List = std::vector<std::pair<Id, Uint31_Index>>;

template <typename Id>
void sort_unique_by_id(Id_List<Id>& list) {
  stable_sort_by_key(list, [](const auto& entry) { return uint64_t(entry.first.value); });
  list.erase(std::unique(list.begin(), list.end(),
                         [](const auto& a, const auto& b) { return a.first == b.first; }),
             list.end());
}

template <typename Id>
bool listed(const Id_List<Id>& list, const Id& id) {
  auto it = std::lower_bound(list.begin(), list.end(), id,
                             [](const auto& entry, const Id& wanted) {
                               return entry.first < wanted;
                             });
  return it != list.end() && it->first == id;
}

// One filter applied to the list under construction: the first filter
// takes every id it finds, later ones keep only listed ids. Returns false
// when the first filter grew beyond the limit and was given up.
template <typename Id, typename Iterator, typename Accept>
bool filter_id_list(Id_List<Id>& list, bool& started, Iterator it, const Iterator& end,
                    Accept accept, Query_Filter_Strategy& strategy) {
  Id_List<Id> old;
  old.swap(list);
  for (; !(it == end); ++it) {
    const Tag_Index_Global& group = it.index();
    if (group.value == void_tag_value() || !accept(group)) continue;
    const Tag_Object_Global<Id> object = it.object();
    if (started && !listed(old, object.id)) continue;
    make_room_on_huge_pages(list);
    list.emplace_back(object.id, Uint31_Index(object.idx.value));
    if (!started && list.size() >= TAG_ID_LIMIT && strategy != ids_from_tags) {
      strategy = ids_from_key_values;
      list.clear();
      return false;
    }
  }
  sort_unique_by_id(list);
  started = true;
  return true;
}

// The map step at a past date: as above, from the ids the history
// collectors decided on; there is no limit.
template <typename Id>
void filter_id_list(Id_List<Id>& list, bool& started, const Dated_Ids<Id>& dated) {
  Id_List<Id> old;
  old.swap(list);
  for (const auto& entry : dated)
    if (!started || listed(old, entry.first)) list.emplace_back(entry.first, entry.second.second);
  started = true;
}

// The history of one kind's global tags, opened only for a past date.
template <typename Id>
std::unique_ptr<Attic_Global_Tags<Id>> open_attic(const File_Properties* attic_tags_file,
                                                  Collection_Context& rman, uint64_t timestamp) {
  if (timestamp == Timestamp::NOW) return nullptr;
  return std::make_unique<Attic_Global_Tags<Id>>(
      rman.get_transaction()->data_index(attic_tags_file));
}

}  // namespace tessel::tag_ids

// The ranges of every key of the kind's keys file that `key_pattern`
// matches.
inline Global_Tag_Ranges get_regk_req(const File_Properties* keys_file,
                                      const Regular_Expression& key_pattern,
                                      Collection_Context& rman, const Statement& stmt) {
  Global_Tag_Ranges ranges;
  Block_Backend<Uint32_Index, String_Object> db(rman.get_transaction()->data_index(keys_file));
  Match_Pacer pacer(rman, stmt);
  for (auto it = db.begin_flat(); !(it == db.end_flat()); ++it)
    if (pacer.matches(key_pattern, it.object().value))
      tessel::tag_ids::add_key_range(ranges, it.object().value);
  rman.health_check(stmt, 0, 0);
  return ranges;
}

// The positive filters at a past date, each through its history collector.
// As at the present, a clause that delivers the candidates leaves the other
// filters to the fetched elements: their collectors read whole key ranges.
template <typename Id>
void collect_attic_ids(const Tag_Filters& filters, const File_Properties* keys_file,
                       Collection_Context& rman, const Statement& stmt, uint64_t timestamp,
                       Query_Filter_Strategy strategy, Current_Global_Tags<Id>& db,
                       Attic_Global_Tags<Id>& attic, tessel::tag_ids::Id_List<Id>& list,
                       bool& started) {
  using tessel::tag_ids::filter_id_list;
  Match_Pacer pacer(rman, stmt);
  for (const auto& filter : filters.key_value_filters) {
    filter_id_list(list, started,
                   collect_attic_kv<Id>(filter.first, filter.second, timestamp, db, attic));
    rman.health_check(stmt, 0, 0);
  }
  if (strategy == ids_from_key_values) return;
  for (const std::string& key : filters.key_filters) {
    filter_id_list(list, started, collect_attic_k<Id>(key, timestamp, db, attic));
    rman.health_check(stmt, 0, 0);
  }
  for (const auto& filter : filters.key_regex_filters) {
    filter_id_list(list, started,
                   collect_attic_kregv<Id>(filter.first, *filter.second, timestamp, db, attic,
                                           pacer));
    rman.health_check(stmt, 0, 0);
  }
  for (const auto& filter : filters.regkey_regex_filters) {
    const Global_Tag_Ranges ranges = get_regk_req(keys_file, *filter.first, rman, stmt);
    filter_id_list(list, started,
                   collect_attic_regkregv<Id>(*filter.first, *filter.second, ranges, timestamp,
                                              db, attic, pacer));
    rman.health_check(stmt, 0, 0);
  }
}

// (id, coarse index) of the elements that pass every positive filter,
// sorted by id. `result_valid` is cleared when the lookup gave up, which
// leaves the list empty and says nothing about the elements.
//
// At a past date (`timestamp` not NOW) the history collectors decide per
// filter, without limit; the strategy and `result_valid` stay as they are.
// Under ids_from_key_values only the key-value filters are looked up, at
// any date.
template <typename Id>
std::vector<std::pair<Id, Uint31_Index>> collect_ids(const Tag_Filters& filters,
                                                     const File_Properties* tags_file,
                                                     const File_Properties* attic_tags_file,
                                                     const File_Properties* keys_file,
                                                     Collection_Context& rman,
                                                     const Statement& stmt, uint64_t timestamp,
                                                     Query_Filter_Strategy& strategy,
                                                     bool& result_valid) {
  using namespace tessel::tag_ids;
  Id_List<Id> list;
  if (!filters.has_positive()) return list;
  Current_Global_Tags<Id> db(rman.get_transaction()->data_index(tags_file));
  bool started = false;
  if (auto attic = open_attic<Id>(attic_tags_file, rman, timestamp)) {
    collect_attic_ids(filters, keys_file, rman, stmt, timestamp, strategy, db, *attic, list,
                      started);
    return list;
  }
  auto give_up = [&]() {
    result_valid = false;
    return list;
  };
  auto over_ranges = [&](const Global_Tag_Ranges& ranges, auto accept) {
    return filter_id_list(list, started, db.begin_range(ranges.begin(), ranges.end()),
                          db.end_range(), accept, strategy);
  };
  auto any = [](const Tag_Index_Global&) { return true; };
  Match_Pacer pacer(rman, stmt);

  for (const auto& filter : filters.key_value_filters) {
    std::set<Tag_Index_Global> request{Tag_Index_Global(filter.first, filter.second)};
    if (!filter_id_list(list, started, db.begin_discrete(request.begin(), request.end()),
                        db.end_discrete(), any, strategy))
      return give_up();
    rman.health_check(stmt, 0, 0);
  }
  if (strategy == ids_from_key_values) return list;
  for (const std::string& key : filters.key_filters) {
    Global_Tag_Ranges ranges;
    add_key_range(ranges, key);
    if (!over_ranges(ranges, any)) return give_up();
    rman.health_check(stmt, 0, 0);
  }
  for (const auto& filter : filters.key_regex_filters) {
    Global_Tag_Ranges ranges;
    add_key_range(ranges, filter.first);
    const Regular_Expression* value = filter.second;
    if (!over_ranges(ranges, [value, &pacer](const Tag_Index_Global& group) {
          return pacer.matches(*value, group.value);
        }))
      return give_up();
    rman.health_check(stmt, 0, 0);
  }
  for (const auto& filter : filters.regkey_regex_filters) {
    const Global_Tag_Ranges ranges = get_regk_req(keys_file, *filter.first, rman, stmt);
    const Regular_Expression* key = filter.first;
    const Regular_Expression* value = filter.second;
    if (!over_ranges(ranges, [key, value, &pacer](const Tag_Index_Global& group) {
          return pacer.matches(*key, group.key) && pacer.matches(*value, group.value);
        }))
      return give_up();
    rman.health_check(stmt, 0, 0);
  }
  return list;
}

// (id, coarse index) of the elements that some negated filter matches,
// sorted by id.
template <typename Id>
std::vector<std::pair<Id, Uint31_Index>> collect_non_ids(const Tag_Filters& filters,
                                                         const File_Properties* tags_file,
                                                         const File_Properties* attic_tags_file,
                                                         Collection_Context& rman,
                                                         const Statement& stmt,
                                                         uint64_t timestamp) {
  using namespace tessel::tag_ids;
  Id_List<Id> list;
  if (!filters.has_negation()) return list;
  Current_Global_Tags<Id> db(rman.get_transaction()->data_index(tags_file));
  Match_Pacer pacer(rman, stmt);
  if (auto attic = open_attic<Id>(attic_tags_file, rman, timestamp)) {
    auto add = [&list](const Dated_Ids<Id>& dated) {
      for (const auto& entry : dated) list.emplace_back(entry.first, entry.second.second);
    };
    for (const auto& filter : filters.key_value_negations) {
      add(collect_attic_kv<Id>(filter.first, filter.second, timestamp, db, *attic));
      rman.health_check(stmt, 0, 0);
    }
    for (const auto& filter : filters.key_regex_negations) {
      add(collect_attic_kregv<Id>(filter.first, *filter.second, timestamp, db, *attic, pacer));
      rman.health_check(stmt, 0, 0);
    }
    sort_unique_by_id(list);
    return list;
  }
  for (const auto& filter : filters.key_value_negations) {
    std::set<Tag_Index_Global> request{Tag_Index_Global(filter.first, filter.second)};
    for (auto it = db.begin_discrete(request.begin(), request.end()); !(it == db.end_discrete());
         ++it)
      list.emplace_back(it.object().id, Uint31_Index(it.object().idx.value));
    rman.health_check(stmt, 0, 0);
  }
  for (const auto& filter : filters.key_regex_negations) {
    Global_Tag_Ranges ranges;
    add_key_range(ranges, filter.first);
    for (auto it = db.begin_range(ranges.begin(), ranges.end()); !(it == db.end_range()); ++it)
      if (pacer.matches(*filter.second, it.index().value))
        list.emplace_back(it.object().id, Uint31_Index(it.object().idx.value));
    rman.health_check(stmt, 0, 0);
  }
  sort_unique_by_id(list);
  return list;
}

#endif
