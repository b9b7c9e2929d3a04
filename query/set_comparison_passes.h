#ifndef TESSEL_QUERY_SET_COMPARISON_PASSES_H
#define TESSEL_QUERY_SET_COMPARISON_PASSES_H

// The two passes of a set comparison: the first stores every element of the
// old set with its tags, metadata and geometry; the second looks every
// element of the new set up among them and records what differs. The
// finishing step turns the old elements nobody matched into deletions.

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "elements/collect_items.h"
#include "elements/collect_items_by_timestamp.h"
#include "elements/element_kinds.h"
#include "elements/filter_attic_elements.h"
#include "elements/get_indexes.h"
#include "elements/meta_collector.h"
#include "elements/predicates.h"
#include "elements/relation_geometry_store.h"
#include "elements/tag_store.h"
#include "elements/way_geometry_store.h"
#include "query/print_pacer.h"
#include "query/resource_manager.h"
#include "query/set_comparison.h"
#include "query/value_watch.h"

namespace tessel::set_comparison {

using Tags = std::vector<std::pair<std::string, std::string>>;

// Full geometries of one side, cropped to the box (none when north < south).
struct Side_Geometry {
  Side_Geometry(const Set& set, const Statement& stmt, Resource_Manager& rman, double south,
                double north, double west, double east);
  std::unique_ptr<Way_Bbox_Geometry_Store> ways;
  std::unique_ptr<Way_Bbox_Geometry_Store> attic_ways;
  std::unique_ptr<Relation_Geometry_Store> relations;
  std::unique_ptr<Relation_Geometry_Store> attic_relations;
};

inline std::vector<Quad_Coord> geometry_of(const Way_Bbox_Geometry_Store* store,
                                           const Way_Skeleton& way, bool& compared) {
  std::vector<Quad_Coord> geometry;
  if (store) geometry = store->get_geometry(way);
  // A geometry that does not fit the node list says nothing about the way.
  compared = geometry.size() == way.nds.size();
  if (!compared) geometry.clear();
  return geometry;
}

inline std::vector<std::vector<Quad_Coord>> geometry_of(const Relation_Geometry_Store* store,
                                                        const Relation_Skeleton& relation,
                                                        bool& compared) {
  std::vector<std::vector<Quad_Coord>> geometry;
  if (store) geometry = store->get_geometry(relation);
  compared = geometry.size() == relation.members.size();
  if (!compared) geometry.clear();
  return geometry;
}

inline bool same_shape(const Node_With_Context& old_side, const Node_With_Context& new_side,
                       bool) {
  return old_side.elem.lower_word == new_side.elem.lower_word;
}
inline bool same_shape(const Way_With_Context& old_side, const Way_With_Context& new_side,
                       bool geometry_compared) {
  return old_side.elem.nds == new_side.elem.nds &&
         (!geometry_compared || old_side.geometry == new_side.geometry);
}
inline bool same_shape(const Relation_With_Context& old_side,
                       const Relation_With_Context& new_side, bool geometry_compared) {
  return old_side.elem.members == new_side.elem.members &&
         (!geometry_compared || old_side.geometry == new_side.geometry);
}

// The first old version of the id in a list ordered by id that no new
// element has consumed yet; the end when there is none. Each new element
// consumes at most one, so versions of one id pair up in list order.
template <typename Old, typename Id, typename Id_Of, typename Consumed>
typename std::vector<Old>::iterator first_unconsumed(std::vector<Old>& old, const Id& id,
                                                     Id_Of id_of, Consumed consumed) {
  auto it = std::lower_bound(old.begin(), old.end(), id,
                             [&](const Old& entry, const Id& key) { return id_of(entry) < key; });
  while (it != old.end() && id_of(*it) == id && consumed(*it)) ++it;
  return it != old.end() && id_of(*it) == id ? it : old.end();
}

// Stores (first pass) or matches (second pass) one element. Returns the
// bytes it kept.
template <typename Context>
uint64_t store_or_compare(Context&& element, bool geometry_compared, bool comparing,
                          std::vector<Context>& old_list, Diff_Pairs<Context>& pairs) {
  const uint64_t bytes = eval_compared(element);
  if (!comparing) {
    old_list.push_back(std::move(element));
    return bytes;
  }
  // A matched old version is marked by its index.
  auto it = first_unconsumed(
      old_list, element.elem.id, [](const Context& entry) { return entry.elem.id; },
      [](const Context& entry) { return entry.idx.value == Diff_Set::NO_ELEMENT; });
  if (it == old_list.end()) {
    pairs.emplace_back(Context::marker(Diff_Set::NO_ELEMENT, element.elem.id), std::move(element));
    return bytes + sizeof(Context);
  }
  const bool unchanged = it->idx == element.idx && same_shape(*it, element, geometry_compared) &&
                         it->tags == element.tags && it->meta.timestamp == element.meta.timestamp;
  if (!unchanged) pairs.emplace_back(*it, std::move(element));
  it->idx.value = Diff_Set::NO_ELEMENT;
  return unchanged ? 0 : bytes + eval_compared(pairs.back().first);
}

template <typename Skeleton>
struct Kind_Lists;
template <>
struct Kind_Lists<Node_Skeleton> {
  using Context = Node_With_Context;
  static std::vector<Context>& old(Set_Comparison::Old_Lists& lists) { return lists.nodes; }
  static Diff_Pairs<Context>& pairs(Diff_Set& diff) { return diff.nodes; }
};
template <>
struct Kind_Lists<Way_Skeleton> {
  using Context = Way_With_Context;
  static std::vector<Context>& old(Set_Comparison::Old_Lists& lists) { return lists.ways; }
  static Diff_Pairs<Context>& pairs(Diff_Set& diff) { return diff.ways; }
};
template <>
struct Kind_Lists<Relation_Skeleton> {
  using Context = Relation_With_Context;
  static std::vector<Context>& old(Set_Comparison::Old_Lists& lists) { return lists.relations; }
  static Diff_Pairs<Context>& pairs(Diff_Set& diff) { return diff.relations; }
};

// The positions an element's side of the comparison copies, for the pace
// of the limit checks.
inline uint64_t compared_positions(const Node_Skeleton&) { return 1; }
inline uint64_t compared_positions(const Way_Skeleton& way) { return 1 + way.nds.size(); }
inline uint64_t compared_positions(const Relation_Skeleton& relation) {
  return 1 + relation.members.size();
}

// What one pass hands every element to.
struct Pass {
  Resource_Manager& rman;
  Side_Geometry& geometry;
  Set_Comparison::Old_Lists& old;
  Diff_Set& result;
  bool comparing;
  // Checks the limits as the elements go by.
  Print_Pacer& pacer;
  // What the old lists and the pairs keep.
  Held_Value& held;
  // Ascending ids to restrict the pass to, one list per kind; null for all.
  const std::vector<uint64_t>* only_nodes = nullptr;
  const std::vector<uint64_t>* only_ways = nullptr;
  const std::vector<uint64_t>* only_relations = nullptr;

  const std::vector<uint64_t>* only(const Node_Skeleton*) const { return only_nodes; }
  const std::vector<uint64_t>* only(const Way_Skeleton*) const { return only_ways; }
  const std::vector<uint64_t>* only(const Relation_Skeleton*) const { return only_relations; }

  template <typename Meta>
  void hand(const Uint32_Index& index, const Node_Skeleton& node, uint64_t timestamp,
            const Tags* tags, const Meta* meta, bool) {
    held.add(store_or_compare(Node_With_Context(index, node, timestamp, meta ? *meta : Meta(),
                                       tags ? *tags : Tags(), {}),
                     false, comparing, old.nodes, result.nodes));
  }
  template <typename Meta>
  void hand(const Uint31_Index& index, const Way_Skeleton& way, uint64_t timestamp,
            const Tags* tags, const Meta* meta, bool attic) {
    bool compared = false;
    auto positions = geometry_of(attic ? geometry.attic_ways.get() : geometry.ways.get(), way,
                                 compared);
    held.add(store_or_compare(Way_With_Context(index, way, timestamp, meta ? *meta : Meta(),
                                      tags ? *tags : Tags(), std::move(positions)),
                     compared, comparing, old.ways, result.ways));
  }
  template <typename Meta>
  void hand(const Uint31_Index& index, const Relation_Skeleton& relation, uint64_t timestamp,
            const Tags* tags, const Meta* meta, bool attic) {
    bool compared = false;
    auto positions = geometry_of(
        attic ? geometry.attic_relations.get() : geometry.relations.get(), relation, compared);
    held.add(store_or_compare(Relation_With_Context(index, relation, timestamp, meta ? *meta : Meta(),
                                           tags ? *tags : Tags(), std::move(positions)),
                     compared, comparing, old.relations, result.relations));
  }

  template <typename Skeleton>
  bool wanted(const Skeleton& element) const {
    const std::vector<uint64_t>* ids = only(static_cast<const Skeleton*>(nullptr));
    return !ids || std::binary_search(ids->begin(), ids->end(), uint64_t(element.id.value));
  }

  // The current elements of one map, with their tags and metadata.
  template <typename Index, typename Skeleton>
  void feed(const std::map<Index, std::vector<Skeleton>>& items) {
    // Opening the tag and metadata files is not free; an empty map needs none.
    if (items.empty()) return;
    using Id = typename Tag_Id<Skeleton>::type;
    Transaction& transaction = *rman.get_transaction();
    Tag_Store<Index, Skeleton> tag_store(transaction);
    tag_store.prefetch_all(items);
    Meta_Collector<Index, Id> meta(items, transaction, Element_Kind<Skeleton>::meta());
    for (const auto& [index, list] : items)
      for (const Skeleton& element : list)
        if (wanted(element)) {
          pacer.before_element(sizeof(Quad_Coord) * compared_positions(element));
          hand(index, element, Timestamp::NOW, tag_store.get(index, element),
               meta.get(index, Id(element.id.value)), false);
        }
  }

  // Historic versions, each with the metadata valid just before it expired.
  template <typename Index, typename Skeleton>
  void feed(const std::map<Index, std::vector<Attic<Skeleton>>>& items) {
    if (items.empty()) return;
    using Kind = Element_Kind<Skeleton>;
    Transaction& transaction = *rman.get_transaction();
    Tag_Store<Index, Skeleton> tag_store(transaction);
    tag_store.prefetch_all(items);
    Attic_Meta_Collector<Index, Skeleton> meta(items, transaction, Kind::meta(),
                                               Kind::attic_meta());
    for (const auto& [index, list] : items)
      for (const Attic<Skeleton>& element : list)
        if (wanted(element)) {
          pacer.before_element(sizeof(Quad_Coord) * compared_positions(element));
          hand(index, static_cast<const Skeleton&>(element), element.timestamp,
               tag_store.get(index, element), meta.get(index, element.id, element.timestamp),
               true);
        }
  }

  // All elements of a set; historic maps only at a past date.
  void feed_set(const Set& set, bool past) {
    feed(set.nodes);
    if (past) feed(set.attic_nodes);
    feed(set.ways);
    if (past) feed(set.attic_ways);
    feed(set.relations);
    if (past) feed(set.attic_relations);
  }
};

// The ascending, distinct ids among `ids` whose element exists at `date`.
template <typename Skeleton>
std::vector<typename Skeleton::Id_Type> still_existing(
    Resource_Manager& rman, uint64_t date, const std::vector<typename Element_Kind<Skeleton>::Index>& indexes,
    const std::vector<typename Skeleton::Id_Type>& ids) {
  using Index = typename Element_Kind<Skeleton>::Index;
  std::map<Index, std::vector<Skeleton>> current;
  std::map<Index, std::vector<Attic<Skeleton>>> attic;
  const Id_Predicate<Skeleton> predicate(ids);
  if (date == Timestamp::NOW) {
    collect_items_discrete(nullptr, rman, Element_Kind<Skeleton>::current(), indexes, predicate,
                           current);
  } else {
    collect_items_discrete_by_timestamp(nullptr, rman, indexes, predicate, date, current, attic);
    filter_attic_elements(rman, date, current, attic);
  }
  std::vector<typename Skeleton::Id_Type> found;
  for (const auto& entry : current)
    for (const auto& element : entry.second) found.push_back(element.id);
  for (const auto& entry : attic)
    for (const auto& element : entry.second) found.push_back(element.id);
  std::sort(found.begin(), found.end());
  found.erase(std::unique(found.begin(), found.end()), found.end());
  return found;
}

// The metadata valid at `date` of the ids (ascending): per id the record
// with the greatest timestamp not after the date, the first read on ties.
template <typename Skeleton>
std::map<uint64_t, OSM_Element_Metadata_Skeleton<typename Skeleton::Id_Type>> meta_at(
    Resource_Manager& rman, uint64_t date,
    const std::vector<typename Element_Kind<Skeleton>::Index>& indexes,
    const std::vector<typename Skeleton::Id_Type>& ids) {
  using Index = typename Element_Kind<Skeleton>::Index;
  using Record = OSM_Element_Metadata_Skeleton<typename Skeleton::Id_Type>;
  using Kind = Element_Kind<Skeleton>;
  std::map<uint64_t, Record> result;
  for (const File_Properties* file : {Kind::attic_meta(), Kind::meta()}) {
    Block_Backend<Index, Record, typename std::vector<Index>::const_iterator> db(
        rman.get_transaction()->data_index(file));
    for (auto it = db.begin_discrete(indexes.begin(), indexes.end());
         !(it == db.end_discrete()); ++it) {
      const Record record = it.object();
      if (record.timestamp > date) continue;
      if (!std::binary_search(ids.begin(), ids.end(), record.ref)) continue;
      auto found = result.find(record.ref.value);
      if (found == result.end())
        result.emplace(record.ref.value, record);
      else if (found->second.timestamp < record.timestamp)
        found->second = record;
    }
  }
  return result;
}

// Turns the old elements nobody matched into deletions and, in adiff mode,
// tells apart elements that left the set from those that ceased to exist,
// and new elements that entered the set from those that were created.
template <typename Skeleton>
void finish_kind(Resource_Manager& rman, Set_Comparison::Old_Lists& old_lists, Diff_Set& diff,
                 bool adiff, Held_Value& held) {
  using Lists = Kind_Lists<Skeleton>;
  using Context = typename Lists::Context;
  using Id = typename Skeleton::Id_Type;
  using Index = typename Element_Kind<Skeleton>::Index;
  std::vector<Context>& old = Lists::old(old_lists);
  Diff_Pairs<Context>& pairs = Lists::pairs(diff);

  // Each old element left over is copied into a pair.
  for (const Context& entry : old)
    if (entry.idx.value != Diff_Set::NO_ELEMENT) held.add(eval_compared(entry) + sizeof(Context));
  if (!adiff) {
    for (const Context& entry : old)
      if (entry.idx.value != Diff_Set::NO_ELEMENT)
        pairs.emplace_back(entry, Context::marker(Diff_Set::NO_ELEMENT, entry.elem.id));
    std::sort(pairs.begin(), pairs.end(), pair_less<Context>);
    return;
  }

  std::vector<Id> gone_ids;
  for (const Context& entry : old)
    if (entry.idx.value != Diff_Set::NO_ELEMENT) gone_ids.push_back(entry.elem.id);
  if (!gone_ids.empty()) {
    const uint64_t to_date = rman.get_desired_timestamp();
    const std::vector<Index> indexes = get_indexes_<Index, Skeleton>(gone_ids, rman, true);
    const std::vector<Id> existing = still_existing<Skeleton>(rman, to_date, indexes, gone_ids);
    const auto meta = meta_at<Skeleton>(rman, to_date, indexes, gone_ids);
    for (const Context& entry : old) {
      if (entry.idx.value == Diff_Set::NO_ELEMENT) continue;
      const bool exists = std::binary_search(existing.begin(), existing.end(), entry.elem.id);
      const auto found = meta.find(entry.elem.id.value);
      pairs.emplace_back(entry, Context::marker(exists ? Diff_Set::NOT_IN_SET : Diff_Set::NO_ELEMENT,
                                                entry.elem.id,
                                                found == meta.end() ? typename Context::Meta()
                                                                    : found->second));
    }
  }

  std::vector<Id> new_ids;
  for (const auto& pair : pairs)
    if (pair.first.idx.value == Diff_Set::NO_ELEMENT) new_ids.push_back(pair.second.elem.id);
  if (!new_ids.empty()) {
    std::sort(new_ids.begin(), new_ids.end());
    new_ids.erase(std::unique(new_ids.begin(), new_ids.end()), new_ids.end());
    const uint64_t from_date = rman.get_diff_from_timestamp();
    const std::vector<Index> indexes = get_indexes_<Index, Skeleton>(new_ids, rman, true);
    const std::vector<Id> existed = still_existing<Skeleton>(rman, from_date, indexes, new_ids);
    const auto meta = meta_at<Skeleton>(rman, from_date, indexes, new_ids);
    for (auto& pair : pairs) {
      if (pair.first.idx.value != Diff_Set::NO_ELEMENT) continue;
      const Id id = pair.second.elem.id;
      const bool did_exist = std::binary_search(existed.begin(), existed.end(), id);
      const auto found = meta.find(id.value);
      pair.first = Context::marker(did_exist ? Diff_Set::NOT_IN_SET : Diff_Set::NO_ELEMENT, id,
                                   found == meta.end() ? typename Context::Meta() : found->second);
    }
  }
  std::sort(pairs.begin(), pairs.end(), pair_less<Context>);
}

// Both passes: the old set at the old date, then the new set at the
// request's date, each kind finished before the next one is compared.
// `only` restricts the new side to ascending id lists per kind.
struct Box {
  double south, north, west, east;
};
void run_passes(Resource_Manager& rman, const Statement& stmt, const Set& old_set,
                uint64_t old_date, const Set& new_set, const Box& box, bool adiff,
                Set_Comparison::Old_Lists& old, Diff_Set& result, Held_Value& held,
                const std::vector<uint64_t>* only[3] = nullptr);

}  // namespace tessel::set_comparison

#endif
