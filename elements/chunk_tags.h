#ifndef TESSEL_ELEMENTS_CHUNK_TAGS_H
#define TESSEL_ELEMENTS_CHUNK_TAGS_H

// The tags of the current elements of one chunk, read in one pass over the
// local tag file. The file holds a key/value pair once with the ids of all
// elements that carry it in one coarse index; the chunk keeps it so, each
// pair's text stored once and each element holding the numbers of its
// pairs. Handing an element's tags on then copies bytes into one reused
// list: nothing is allocated per element.
//
// A coarse index the request has asked for before is decoded whole and kept
// in the transaction's block cache (elements/coarse_tags.h), so that a loop
// printing the same area on every pass walks its pairs only twice.
//
// Historic versions are gathered the same way, one pass over the current
// and the historic tag file for the chunk, each version with the tags it had.

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "elements/coarse_tags.h"
#include "elements/tag_collection.h"
#include "storage/block_backend.h"
#include "storage/transaction.h"

template <typename Id>
class Chunk_Tags {
 public:
  // An element of the chunk: the coarse index its tags lie under, its id
  // and its place in the chunk.
  struct Wanted {
    uint32_t coarse;
    Id id;
    uint32_t slot;

    bool operator<(const Wanted& rhs) const {
      if (coarse != rhs.coarse) return coarse < rhs.coarse;
      return id < rhs.id;
    }
  };

  // Reads the tags of `wanted`, sorted by coarse index and id, from the
  // local tag file `file`; `slots` is the number of places in the chunk.
  void gather(Transaction& transaction, const File_Properties* file,
              const std::vector<Wanted>& wanted, uint32_t slots) {
    walked.clear();
    held.clear();
    hits.clear();
    File_Blocks_Index_Base* index = transaction.data_index(file);
    const Kept_Parts parts = kept_parts(index);
    std::vector<Plan> plans;
    for (auto first = wanted.begin(); first != wanted.end();) {
      auto last = first;
      while (last != wanted.end() && last->coarse == first->coarse) ++last;
      const std::shared_ptr<const Decoded_Part> part =
          parts.cache ? parts.cache->find_part(parts.file, first->coarse) : nullptr;
      if (auto decoded = std::dynamic_pointer_cast<const Coarse_Tags<Id>>(part)) {
        take_from(std::move(decoded), first, last);
      } else {
        const auto* asked = dynamic_cast<const Coarse_Tags_Asked*>(part.get());
        plans.push_back({first->coarse, first, last, asked && !asked->too_large});
        if (parts.cache && !asked)
          parts.cache->insert_part(parts.file, first->coarse,
                                   std::make_shared<Coarse_Tags_Asked>(false));
      }
      first = last;
    }
    if (!plans.empty()) read(index, plans, parts);
    sort_hits_by_slot(slots);
    listed.assign(slots, 0);
    for (uint32_t slot = 0; slot < slots; ++slot) listed[slot] = first[slot] != first[slot + 1];
  }

  // A historic version of the chunk: its coarse index, id and expiry, and
  // its place in the chunk.
  struct Wanted_Version {
    uint32_t coarse;
    Attic<Id> version;
    uint32_t slot;

    bool operator<(const Wanted_Version& rhs) const {
      if (coarse != rhs.coarse) return coarse < rhs.coarse;
      return version < rhs.version;
    }
  };

  // Reads the tags the versions `wanted`, sorted by coarse index and
  // version, had: for every key those of the first historic entry not older
  // than the version, else the current ones (tag_collection.h). A version
  // whose keys were all absent has an empty list, one never tagged none.
  void gather_attic(Transaction& transaction, const File_Properties* current_file,
                    const File_Properties* attic_file, const std::vector<Wanted_Version>& wanted,
                    uint32_t slots) {
    walked.clear();
    held.clear();
    hits.clear();
    listed.assign(slots, 0);
    std::map<uint32_t, std::vector<Attic<Id>>> versions_by_coarse;
    Tag_Ranges ranges;
    for (const Wanted_Version& element : wanted) {
      versions_by_coarse[element.coarse].push_back(element.version);
      ranges.insert({Tag_Index_Local(element.coarse, "", ""),
                     Tag_Index_Local(element.coarse + 1, "", "")});
    }
    Attic_Tag_Map<Id> tags;
    if (!wanted.empty()) {
      Block_Backend<Tag_Index_Local, Id> db(transaction.data_index(current_file));
      Block_Backend<Tag_Index_Local, Attic<Id>> attic_db(transaction.data_index(attic_file));
      auto it = db.begin_range(ranges.begin(), ranges.end());
      auto attic_it = attic_db.begin_range(ranges.begin(), ranges.end());
      for (auto& [coarse, versions] : versions_by_coarse) {
        tessel::tag_detail::normalise(versions);
        collect_attic_tags(tags, it, db.end_range(), attic_it, attic_db.end_range(), versions,
                           coarse);
      }
    }
    for (const Wanted_Version& element : wanted) {
      const auto found = tags.find(element.version);
      if (found == tags.end()) continue;
      listed[element.slot] = 1;
      for (const auto& pair : found->second)
        hits.push_back({element.slot, {0, walked.append(pair.first, pair.second)}});
    }
    sort_hits_by_slot(slots);
  }

  // Whether the element at `slot` has a list of tags, if maybe an empty one.
  bool has_tags(uint32_t slot) const { return listed[slot]; }

  // The tags of the element at `slot` in file order, or null when it has
  // none. The list lives until the next gather or call.
  const Tag_List* tags_of(uint32_t slot) {
    if (!has_tags(slot)) return nullptr;
    resize_scratch(first[slot + 1] - first[slot]);
    auto target = scratch.begin();
    for (uint32_t i = first[slot]; i < first[slot + 1]; ++i, ++target) {
      const Ref& ref = refs[i];
      const Tag_Texts& texts = ref.source == 0 ? walked : held[ref.source - 1]->pair_texts();
      texts.copy_to(ref.pair, *target);
    }
    return &scratch;
  }

 private:
  using Wanted_It = typename std::vector<Wanted>::const_iterator;

  // A coarse index to read from the file, with its wanted elements.
  struct Plan {
    uint32_t coarse;
    Wanted_It first;
    Wanted_It last;
    bool decode;  // whole, to be kept; else only the wanted elements' pairs
  };

  // A pair of an element: 0 names `walked`, n the n-th held decoded index.
  struct Ref {
    uint32_t source;
    uint32_t pair;
  };
  struct Hit {
    uint32_t slot;
    Ref ref;
  };

  struct Kept_Parts {
    Block_Cache* cache = nullptr;
    uint32_t file = 0;
  };

  static Kept_Parts kept_parts(File_Blocks_Index_Base* index) {
    const auto* data_index = dynamic_cast<const File_Blocks_Index<Tag_Index_Local>*>(index);
    Block_Cache* cache = index->block_cache();
    if (!data_index || !cache) return {};
    return {cache, cache->file_id(data_index->get_data_file_name())};
  }

  // One pass over the planned coarse indexes, in order. Decoding is bounded
  // per pass, so that a large chunk asked again decodes only a part whole.
  void read(File_Blocks_Index_Base* index, const std::vector<Plan>& plans,
            const Kept_Parts& parts) {
    Tag_Ranges ranges;
    for (const Plan& plan : plans)
      ranges.insert({Tag_Index_Local(plan.coarse, "", ""), Tag_Index_Local(plan.coarse + 1, "", "")});
    Block_Backend<Tag_Index_Local, Id> db(index);
    auto it = db.begin_range(ranges.begin(), ranges.end());
    const uint64_t budget = parts.cache ? parts.cache->room() / 8 : 0;
    uint64_t decoded_bytes = 0;
    for (const Plan& plan : plans) {
      tessel::tag_detail::skip_to_coarse(it, db.end_range(), plan.coarse);
      if (!plan.decode || decoded_bytes >= budget) {
        walk(it, db.end_range(), plan);
        continue;
      }
      auto decoded = std::make_shared<Coarse_Tags<Id>>();
      for (; tessel::tag_detail::in_coarse(it, db.end_range(), plan.coarse); ++it)
        decoded->add(it.index(), it.object());
      decoded->finish();
      decoded_bytes += decoded->footprint();
      if (decoded->footprint() <= parts.cache->room())
        parts.cache->insert_part(parts.file, plan.coarse, decoded);
      else
        parts.cache->insert_part(parts.file, plan.coarse, std::make_shared<Coarse_Tags_Asked>(true));
      take_from(std::move(decoded), plan.first, plan.last);
    }
  }

  // The pairs of the plan's elements, stored in `walked`.
  template <typename Iterator>
  void walk(Iterator& it, const Iterator& end, const Plan& plan) {
    for (; tessel::tag_detail::in_coarse(it, end, plan.coarse); ++it) {
      const Id& id = it.object();
      auto element = std::lower_bound(plan.first, plan.last, Wanted{plan.coarse, id, 0});
      if (element == plan.last || id < element->id) continue;
      const uint32_t number = walked.number_of(it.index());
      for (; element != plan.last && !(id < element->id); ++element)
        hits.push_back({element->slot, {0, number}});
    }
  }

  void take_from(std::shared_ptr<const Coarse_Tags<Id>> decoded, Wanted_It first, Wanted_It last) {
    const uint32_t source = uint32_t(held.size() + 1);
    for (; first != last; ++first) {
      const auto entries = decoded->of(first->id);
      for (auto entry = entries.first; entry != entries.second; ++entry)
        hits.push_back({first->slot, {source, entry->pair}});
    }
    held.push_back(std::move(decoded));
  }

  // A counting sort that keeps the file order of each element's pairs.
  void sort_hits_by_slot(uint32_t slots) {
    first.assign(size_t(slots) + 1, 0);
    for (const Hit& hit : hits) ++first[hit.slot + 1];
    for (uint32_t i = 0; i < slots; ++i) first[i + 1] += first[i];
    refs.resize(hits.size());
    std::vector<uint32_t> next(first.begin(), first.end() - 1);
    for (const Hit& hit : hits) refs[next[hit.slot]++] = hit.ref;
    hits.clear();
    hits.shrink_to_fit();
  }

  // Pairs past the needed size are parked in `spare` with their buffers,
  // so that a later longer list takes them back instead of allocating.
  void resize_scratch(size_t size) {
    while (scratch.size() > size) {
      spare.push_back(std::move(scratch.back()));
      scratch.pop_back();
    }
    while (scratch.size() < size) {
      if (spare.empty()) {
        scratch.emplace_back();
      } else {
        scratch.push_back(std::move(spare.back()));
        spare.pop_back();
      }
    }
  }

  Tag_Texts walked;
  // Decoded coarse indexes this chunk takes pairs from, alive until the next gather.
  std::vector<std::shared_ptr<const Coarse_Tags<Id>>> held;
  std::vector<Hit> hits;        // in file order per element
  std::vector<uint32_t> first;  // per slot its first entry in `refs`, and the end
  std::vector<Ref> refs;        // grouped by slot
  std::vector<char> listed;     // per slot: has a list of tags
  Tag_List scratch;
  Tag_List spare;
};

#endif
