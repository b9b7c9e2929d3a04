#ifndef TESSEL_OUTPUT_PRINT_WALKS_H
#define TESSEL_OUTPUT_PRINT_WALKS_H

// The walks that turn the maps of one set into print calls: in id order
// (current and historic versions merged) or in index order, with tags and
// metadata fetched only when the mode asks for tags. In id order tags and
// metadata are held for one chunk of consecutive ids at a time.

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "elements/chunk_tags.h"
#include "elements/element_kinds.h"
#include "elements/huge_page_lists.h"
#include "elements/meta_collector.h"
#include "elements/sort_by_key.h"
#include "elements/tag_store.h"
#include "output/print_context.h"
#include "query/resource_manager.h"
#include "storage/timestamp.h"

namespace tessel::print_walk {

inline uint64_t id_of(const Node_Skeleton& e) { return e.id.value; }
inline uint64_t id_of(const Way_Skeleton& e) { return e.id.value; }
inline uint64_t id_of(const Relation_Skeleton& e) { return e.id.value; }
inline uint64_t id_of(const Area_Skeleton& e) { return e.id; }
inline uint64_t id_of(const Derived_Structure& e) { return e.id.value; }

// One element of a merged list; historic versions carry their expiry. The
// id is held beside the pointers, so that sorting reads no element.
template <typename Index, typename Skeleton>
struct Element_Ref {
  uint64_t id_value;
  Index index;
  const Skeleton* current = nullptr;
  const Attic<Skeleton>* attic = nullptr;

  uint64_t id() const { return id_value; }
  uint64_t timestamp() const { return current ? Timestamp::NOW : attic->timestamp; }
};

template <typename Index, typename Skeleton>
std::vector<Element_Ref<Index, Skeleton>> sorted_by_id(
    const std::map<Index, std::vector<Skeleton>>& current,
    const std::map<Index, std::vector<Attic<Skeleton>>>* attic) {
  std::vector<Element_Ref<Index, Skeleton>> refs;
  size_t count = 0;
  for (const auto& entry : current) count += entry.second.size();
  if (attic)
    for (const auto& entry : *attic) count += entry.second.size();
  reserve_on_huge_pages(refs, count);
  for (const auto& [index, elements] : current)
    for (const Skeleton& element : elements)
      refs.push_back({id_of(element), index, &element, nullptr});
  if (attic)
    for (const auto& [index, elements] : *attic)
      for (const Attic<Skeleton>& element : elements)
        refs.push_back({id_of(element), index, nullptr, &element});
  stable_sort_by_key(refs, [](const auto& ref) { return ref.id_value; });
  return refs;
}

// Where the chunk that starts at `begin` ends: after `chunk_size` entries,
// extended past entries of the same id, so that all versions of one id are
// fetched and printed together.
template <typename Ref>
size_t chunk_end(const std::vector<Ref>& refs, size_t begin, uint64_t chunk_size) {
  size_t end = begin + std::min<uint64_t>(chunk_size, refs.size() - begin);
  while (end < refs.size() && refs[end].id() == refs[end - 1].id()) ++end;
  return end;
}

// The first id after the chunk, in 64 bits: past the largest id for the
// last chunk.
template <typename Ref>
uint64_t chunk_upper(const std::vector<Ref>& refs, size_t end) {
  return end < refs.size() ? refs[end].id() : refs.back().id() + 1;
}

// In id order the elements lie scattered over the set's vectors: the one
// printed a few steps ahead is asked for early, so that reading it does not
// stall the print.
template <typename Ref>
void prefetch_ahead(const std::vector<Ref>& refs, size_t i) {
  constexpr size_t kAhead = 8;
  if (i + kAhead >= refs.size()) return;
  const Ref& ahead = refs[i + kAhead];
  if (ahead.current)
    __builtin_prefetch(ahead.current);
  else
    __builtin_prefetch(ahead.attic);
}

// Where an element kind's tags are read: areas from the area files' own
// transaction, which in a rules run also holds the areas the run has just
// written, and which a reader opened together with the other area files.
// Callers ask only when they print some: printing no areas reads none, so
// it leaves a rules run's areas pending.
template <typename Skeleton>
Transaction& tag_transaction(Resource_Manager& rman) {
  if constexpr (std::is_same_v<Skeleton, Area_Skeleton>)
    return *rman.area_transaction_for_reading();
  else
    return *rman.get_transaction();
}

template <typename Ref>
void print_ref(Print_Context& context, Output_Handler& out, const Ref& ref,
               const Output_Handler::Tags* tags) {
  if (ref.current)
    context.print(out, ref.index, *ref.current, tags, nullptr);
  else
    context.print(out, ref.index, *ref.attic, tags, nullptr);
}

// Id order without tags or metadata; historic maps are merged in.
template <typename Index, typename Skeleton>
bool by_id(Print_Context& context, Output_Handler& out,
           const std::map<Index, std::vector<Skeleton>>& current,
           const std::map<Index, std::vector<Attic<Skeleton>>>* attic, Print_Limit& limit) {
  const auto refs = sorted_by_id(current, attic);
  for (size_t i = 0; i < refs.size(); ++i) {
    if (!limit.admit()) return false;
    prefetch_ahead(refs, i);
    print_ref(context, out, refs[i], nullptr);
  }
  return true;
}

// Id order of areas and derived elements, which have no history; derived
// elements print their own tags only when tags are asked for.
template <typename Skeleton>
bool by_id(Print_Context& context, Output_Handler& out,
           const std::map<Uint31_Index, std::vector<Skeleton>>& elements, bool own_tags,
           Print_Limit& limit) {
  for (const auto& ref : sorted_by_id<Uint31_Index, Skeleton>(elements, nullptr)) {
    if (!limit.admit()) return false;
    const Output_Handler::Tags* tags = nullptr;
    if constexpr (std::is_same_v<Skeleton, Derived_Structure>)
      if (own_tags) tags = &ref.current->tags;
    context.print(out, ref.index, *ref.current, tags, nullptr);
  }
  return true;
}

// The metadata of the current elements with ids in [lower, upper), read in
// index order; the collector is reset for the next chunk.
template <typename Index, typename Skeleton, typename Id>
std::map<uint64_t, OSM_Element_Metadata_Skeleton<Id>> chunk_records(
    const std::map<Index, std::vector<Skeleton>>& elements, Meta_Collector<Index, Id>& meta,
    uint64_t lower, uint64_t upper) {
  std::map<uint64_t, OSM_Element_Metadata_Skeleton<Id>> records;
  for (const auto& [index, list] : elements)
    for (const Skeleton& element : list) {
      const uint64_t id = id_of(element);
      if (id < lower || id >= upper) continue;
      if (const auto* record = meta.get(index, Id(id))) records.emplace(id, *record);
    }
  meta.reset();
  return records;
}

// The elements of the chunk refs[begin, end) by coarse index and id, each
// with its place in the chunk, as Chunk_Tags reads them. The chunk is in id
// order, so a stable sort by coarse index alone gives that order.
template <typename Id, typename Ref>
std::vector<typename Chunk_Tags<Id>::Wanted> wanted_tags(const std::vector<Ref>& refs,
                                                         size_t begin, size_t end) {
  std::vector<typename Chunk_Tags<Id>::Wanted> wanted;
  reserve_on_huge_pages(wanted, end - begin);
  for (size_t i = begin; i < end; ++i)
    wanted.push_back({coarse_of(refs[i].index.value), Id(refs[i].current->id), uint32_t(i - begin)});
  stable_sort_by_key(wanted, [](const auto& entry) { return uint64_t(entry.coarse); });
  return wanted;
}

// The metadata of the current elements of the chunk refs[begin, end), by
// place in the chunk; read in index order, the collector is reset after.
template <typename Index, typename Id, typename Ref>
void chunk_records(const std::vector<Ref>& refs, size_t begin, size_t end,
                   Meta_Collector<Index, Id>& meta,
                   std::vector<std::optional<OSM_Element_Metadata_Skeleton<Id>>>& records) {
  records.assign(end - begin, std::nullopt);
  std::vector<uint32_t> by_index(end - begin);
  for (uint32_t slot = 0; slot < by_index.size(); ++slot) by_index[slot] = slot;
  std::stable_sort(by_index.begin(), by_index.end(), [&](uint32_t lhs, uint32_t rhs) {
    return refs[begin + lhs].index < refs[begin + rhs].index;
  });
  for (const uint32_t slot : by_index) {
    const Ref& ref = refs[begin + slot];
    if (const auto* record = meta.get(ref.index, Id(ref.id()))) records[slot] = *record;
  }
  meta.reset();
}

// Id order with tags and metadata, current elements only, one chunk at a
// time: the chunk's tags and metadata are gathered, then its elements
// printed.
template <typename Index, typename Skeleton>
bool tags_by_id_current(Print_Context& context, Output_Handler& out, Resource_Manager& rman,
                        const std::map<Index, std::vector<Skeleton>>& elements,
                        uint64_t chunk_size, const File_Properties* meta_file,
                        Print_Limit& limit) {
  if (elements.empty()) return true;
  using Id = typename Tag_Id<Skeleton>::type;
  const auto refs = sorted_by_id<Index, Skeleton>(elements, nullptr);
  Transaction& transaction = tag_transaction<Skeleton>(rman);
  const bool with_meta = (context.mode() & META_BIT) && meta_file;
  Chunk_Tags<Id> tags;
  Meta_Collector<Index, Id> meta(elements, transaction, with_meta ? meta_file : nullptr);
  std::vector<std::optional<OSM_Element_Metadata_Skeleton<Id>>> records;
  for (size_t begin = 0; begin < refs.size();) {
    const size_t end = chunk_end(refs, begin, chunk_size);
    tags.gather(transaction, tessel::tag_detail::tag_files<Skeleton>().first,
                wanted_tags<Id>(refs, begin, end), uint32_t(end - begin));
    if (with_meta) chunk_records(refs, begin, end, meta, records);
    for (size_t i = begin; i < end; ++i) {
      if (!limit.admit()) return false;
      const uint32_t slot = uint32_t(i - begin);
      prefetch_ahead(refs, i);
      context.print(out, refs[i].index, *refs[i].current, tags.tags_of(slot),
                    with_meta && records[slot] ? &*records[slot] : nullptr);
    }
    begin = end;
  }
  return true;
}

// The current and the historic elements of the chunk refs[begin, end) by
// coarse index and id (and expiry), each with its place in the chunk, as
// Chunk_Tags reads them.
template <typename Id, typename Ref>
void wanted_tags(const std::vector<Ref>& refs, size_t begin, size_t end,
                 std::vector<typename Chunk_Tags<Id>::Wanted>& current,
                 std::vector<typename Chunk_Tags<Id>::Wanted_Version>& attic) {
  current.clear();
  attic.clear();
  for (size_t i = begin; i < end; ++i) {
    const uint32_t coarse = coarse_of(refs[i].index.value);
    const uint32_t slot = uint32_t(i - begin);
    if (refs[i].current)
      current.push_back({coarse, Id(refs[i].current->id), slot});
    else
      attic.push_back({coarse, Attic<Id>(Id(refs[i].attic->id), refs[i].attic->timestamp), slot});
  }
  std::sort(current.begin(), current.end());
  std::sort(attic.begin(), attic.end());
}

// Id order with tags and metadata at a past date: current and historic
// versions merged, each with the tags and metadata it had.
template <typename Index, typename Skeleton>
bool tags_by_id_attic(Print_Context& context, Output_Handler& out, Resource_Manager& rman,
                      const std::map<Index, std::vector<Skeleton>>& current,
                      const std::map<Index, std::vector<Attic<Skeleton>>>& attic,
                      uint64_t chunk_size, Print_Limit& limit) {
  using Id = typename Tag_Id<Skeleton>::type;
  using Record = OSM_Element_Metadata_Skeleton<Id>;
  using Kind = Element_Kind<Skeleton>;
  const bool with_meta = context.mode() & META_BIT;
  Transaction& transaction = *rman.get_transaction();
  const auto refs = sorted_by_id(current, &attic);
  const auto files = tessel::tag_detail::tag_files<Skeleton>();
  Chunk_Tags<Id> current_tags;
  Chunk_Tags<Id> attic_tags;
  std::vector<typename Chunk_Tags<Id>::Wanted> current_wanted;
  std::vector<typename Chunk_Tags<Id>::Wanted_Version> attic_wanted;
  Meta_Collector<Index, Id> current_meta(current, transaction, with_meta ? Kind::meta() : nullptr);
  for (size_t begin = 0; begin < refs.size();) {
    const size_t end = chunk_end(refs, begin, chunk_size);
    const uint64_t lower = refs[begin].id();
    const uint64_t upper = chunk_upper(refs, end);
    const uint32_t slots = uint32_t(end - begin);
    wanted_tags<Id>(refs, begin, end, current_wanted, attic_wanted);
    current_tags.gather(transaction, files.first, current_wanted, slots);
    attic_tags.gather_attic(transaction, files.first, files.second, attic_wanted, slots);
    const auto current_records = chunk_records(current, current_meta, lower, upper);
    // Keyed by id and expiry: each version gets the record valid just before it expired.
    std::map<std::pair<uint64_t, uint64_t>, Record> attic_records;
    Attic_Meta_Collector<Index, Skeleton> attic_meta(
        attic, transaction, with_meta ? Kind::meta() : nullptr,
        with_meta ? Kind::attic_meta() : nullptr);
    for (const auto& [index, list] : attic)
      for (const Attic<Skeleton>& element : list) {
        const uint64_t id = id_of(element);
        if (id < lower || id >= upper) continue;
        if (const Record* record = attic_meta.get(index, element.id, element.timestamp))
          attic_records.emplace(std::make_pair(id, element.timestamp), *record);
      }
    for (size_t i = begin; i < end; ++i) {
      if (!limit.admit()) return false;
      const auto& ref = refs[i];
      const uint32_t slot = uint32_t(i - begin);
      if (ref.current) {
        const auto found = current_records.find(ref.id());
        context.print(out, ref.index, *ref.current, current_tags.tags_of(slot),
                      found == current_records.end() ? nullptr : &found->second);
      } else {
        const auto found = attic_records.find({ref.id(), ref.timestamp()});
        context.print(out, ref.index, *ref.attic, attic_tags.tags_of(slot),
                      found == attic_records.end() ? nullptr : &found->second);
      }
    }
    begin = end;
  }
  return true;
}

// Id order with tags of nodes, ways or relations: the historic versions
// count only at a past date.
template <typename Index, typename Skeleton>
bool tags_by_id(Print_Context& context, Output_Handler& out, Resource_Manager& rman,
                const std::map<Index, std::vector<Skeleton>>& current,
                const std::map<Index, std::vector<Attic<Skeleton>>>& attic, uint64_t chunk_size,
                Print_Limit& limit) {
  if (rman.get_desired_timestamp() != Timestamp::NOW)
    return tags_by_id_attic(context, out, rman, current, attic, chunk_size, limit);
  return tags_by_id_current(context, out, rman, current, chunk_size,
                            Element_Kind<Skeleton>::meta(), limit);
}

// Index order without tags or metadata read from the database; derived
// elements print their own tags when `own_tags` is set.
template <typename Index, typename Element>
bool quadtile(Print_Context& context, Output_Handler& out,
              const std::map<Index, std::vector<Element>>& elements, Print_Limit& limit,
              bool own_tags = false) {
  for (const auto& [index, list] : elements)
    for (const Element& element : list) {
      if (!limit.admit()) return false;
      const Output_Handler::Tags* tags = nullptr;
      if constexpr (std::is_same_v<Element, Derived_Structure>)
        if (own_tags) tags = &element.tags;
      context.print(out, index, element, tags, nullptr);
    }
  return true;
}

// Index order with tags (and metadata for nodes, ways and relations), read
// forward along the indexes.
template <typename Index, typename Skeleton>
bool tags_quadtile(Print_Context& context, Output_Handler& out, Resource_Manager& rman,
                   const std::map<Index, std::vector<Skeleton>>& elements,
                   const File_Properties* meta_file, Print_Limit& limit) {
  if (elements.empty()) return true;
  using Id = typename Tag_Id<Skeleton>::type;
  Transaction& transaction = tag_transaction<Skeleton>(rman);
  Tag_Store<Index, Skeleton> tag_store(transaction);
  tag_store.prefetch_all(elements);
  Meta_Collector<Index, Id> meta(elements, transaction,
                                 (context.mode() & META_BIT) ? meta_file : nullptr);
  for (const auto& [index, list] : elements)
    for (const Skeleton& element : list) {
      if (!limit.admit()) return false;
      context.print(out, index, element, tag_store.get(index, element),
                    meta.get(index, Id(id_of(element))));
    }
  return true;
}

template <typename Index, typename Skeleton>
bool tags_quadtile_attic(Print_Context& context, Output_Handler& out, Resource_Manager& rman,
                         const std::map<Index, std::vector<Attic<Skeleton>>>& elements,
                         Print_Limit& limit) {
  using Kind = Element_Kind<Skeleton>;
  const bool with_meta = context.mode() & META_BIT;
  Tag_Store<Index, Skeleton> tag_store(*rman.get_transaction());
  tag_store.prefetch_all(elements);
  Attic_Meta_Collector<Index, Skeleton> meta(elements, *rman.get_transaction(),
                                             with_meta ? Kind::meta() : nullptr,
                                             with_meta ? Kind::attic_meta() : nullptr);
  for (const auto& [index, list] : elements)
    for (const Attic<Skeleton>& element : list) {
      if (!limit.admit()) return false;
      context.print(out, index, element, tag_store.get(index, element),
                    meta.get(index, element.id, element.timestamp));
    }
  return true;
}

}  // namespace tessel::print_walk

#endif
