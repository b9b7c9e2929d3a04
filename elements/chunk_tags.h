#ifndef TESSEL_ELEMENTS_CHUNK_TAGS_H
#define TESSEL_ELEMENTS_CHUNK_TAGS_H

// The tags of the current elements of one chunk, read in one pass over the
// local tag file. The file holds a key/value pair once with the ids of all
// elements that carry it in one coarse index; the chunk keeps it so, each
// pair's text stored once and each element holding the numbers of its
// pairs. Handing an element's tags on then copies bytes into one reused
// list: nothing is allocated per element.

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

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
    text.clear();
    pairs.clear();
    hits.clear();
    Tag_Ranges ranges;
    for (const Wanted& element : wanted)
      ranges.insert({Tag_Index_Local(element.coarse, "", ""),
                     Tag_Index_Local(element.coarse + 1, "", "")});
    Block_Backend<Tag_Index_Local, Id> db(transaction.data_index(file));
    auto first_of_coarse = wanted.end(), end_of_coarse = wanted.end();
    uint32_t coarse = 0;
    bool coarse_known = false;
    for (auto it = db.begin_range(ranges.begin(), ranges.end()); !(it == db.end_range()); ++it) {
      const Tag_Index_Local& pair = it.index();
      if (!coarse_known || coarse_of(pair.index) != coarse) {
        coarse = coarse_of(pair.index);
        coarse_known = true;
        const auto found = std::equal_range(wanted.begin(), wanted.end(), Wanted{coarse, Id(), 0},
                                            [](const Wanted& lhs, const Wanted& rhs) {
                                              return lhs.coarse < rhs.coarse;
                                            });
        first_of_coarse = found.first;
        end_of_coarse = found.second;
      }
      const Id& id = it.object();
      auto element = std::lower_bound(first_of_coarse, end_of_coarse, Wanted{coarse, id, 0});
      if (element == end_of_coarse || id < element->id) continue;
      const uint32_t number = pair_number(pair);
      for (; element != end_of_coarse && !(id < element->id); ++element)
        hits.emplace_back(element->slot, number);
    }
    sort_hits_by_slot(slots);
  }

  bool has_tags(uint32_t slot) const { return first[slot] != first[slot + 1]; }

  // The tags of the element at `slot` in file order, or null when it has
  // none. The list lives until the next call.
  const Tag_List* tags_of(uint32_t slot) {
    if (!has_tags(slot)) return nullptr;
    resize_scratch(first[slot + 1] - first[slot]);
    auto target = scratch.begin();
    for (uint32_t i = first[slot]; i < first[slot + 1]; ++i, ++target) {
      const Pair& pair = pairs[refs[i]];
      target->first.assign(text, pair.key_begin, pair.key_size);
      target->second.assign(text, pair.key_begin + pair.key_size, pair.value_size);
    }
    return &scratch;
  }

 private:
  // A key and its value, one after the other in `text`.
  struct Pair {
    size_t key_begin;
    uint32_t key_size;
    uint32_t value_size;
  };

  // The number of the pair the reader stands on; the pair is stored when
  // the reader stands on it for the first hit. Entries of one pair follow
  // each other, so only the last stored pair can be the same.
  uint32_t pair_number(const Tag_Index_Local& pair) {
    if (!pairs.empty()) {
      const Pair& last = pairs.back();
      if (last_index == pair.index &&
          text.compare(last.key_begin, last.key_size, pair.key) == 0 &&
          text.compare(last.key_begin + last.key_size, last.value_size, pair.value) == 0)
        return uint32_t(pairs.size() - 1);
    }
    last_index = pair.index;
    pairs.push_back({text.size(), uint32_t(pair.key.size()), uint32_t(pair.value.size())});
    text += pair.key;
    text += pair.value;
    return uint32_t(pairs.size() - 1);
  }

  // A counting sort that keeps the file order of each element's pairs.
  void sort_hits_by_slot(uint32_t slots) {
    first.assign(size_t(slots) + 1, 0);
    for (const auto& hit : hits) ++first[hit.first + 1];
    for (uint32_t i = 0; i < slots; ++i) first[i + 1] += first[i];
    refs.resize(hits.size());
    std::vector<uint32_t> next(first.begin(), first.end() - 1);
    for (const auto& hit : hits) refs[next[hit.first]++] = hit.second;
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

  std::string text;
  std::vector<Pair> pairs;
  uint32_t last_index = 0;
  std::vector<std::pair<uint32_t, uint32_t>> hits;  // (slot, pair number) in file order
  std::vector<uint32_t> first;  // per slot its first entry in `refs`, and the end
  std::vector<uint32_t> refs;   // pair numbers, grouped by slot
  Tag_List scratch;
  Tag_List spare;
};

#endif
