#ifndef TESSEL_ELEMENTS_COARSE_TAGS_H
#define TESSEL_ELEMENTS_COARSE_TAGS_H

// The tags of one coarse index of a local tag file, decoded once and kept in
// the transaction's block cache: a loop that prints elements of the same
// area on every pass then looks their tags up instead of walking every
// key/value pair of the area again. A coarse index is decoded whole only
// when a request asks for it a second time; the first ask leaves a mark.

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "storage/block_cache.h"
#include "storage/tag_records.h"

// Key/value pairs read from a tag file, each pair's text stored once. The
// file holds a pair once with all the ids that carry it, so the entries of
// one pair follow each other and only the last stored pair can be the same.
class Tag_Texts {
 public:
  // The number of `pair`, stored now unless it is the last one stored.
  uint32_t number_of(const Tag_Index_Local& pair) {
    if (!pairs.empty()) {
      const Pair& last = pairs.back();
      if (last_index == pair.index && text.compare(last.key_begin, last.key_size, pair.key) == 0 &&
          text.compare(last.key_begin + last.key_size, last.value_size, pair.value) == 0)
        return uint32_t(pairs.size() - 1);
    }
    last_index = pair.index;
    return append(pair.key, pair.value);
  }

  // Stores a pair that may equal one stored before; its number.
  uint32_t append(const std::string& key, const std::string& value) {
    pairs.push_back({text.size(), uint32_t(key.size()), uint32_t(value.size())});
    text += key;
    text += value;
    return uint32_t(pairs.size() - 1);
  }

  void copy_to(uint32_t number, std::pair<std::string, std::string>& target) const {
    const Pair& pair = pairs[number];
    target.first.assign(text, pair.key_begin, pair.key_size);
    target.second.assign(text, pair.key_begin + pair.key_size, pair.value_size);
  }

  void clear() {
    text.clear();
    pairs.clear();
  }
  void shrink_to_fit() {
    text.shrink_to_fit();
    pairs.shrink_to_fit();
  }
  uint64_t footprint() const { return text.capacity() + pairs.capacity() * sizeof(Pair); }

 private:
  // A key and its value, one after the other in `text`.
  struct Pair {
    size_t key_begin;
    uint32_t key_size;
    uint32_t value_size;
  };

  std::string text;
  std::vector<Pair> pairs;
  uint32_t last_index = 0;
};

// All tags of one coarse index, by id.
template <typename Id>
class Coarse_Tags final : public Decoded_Part {
 public:
  struct Entry {
    Id id;
    uint32_t pair;
  };

  // Adds an entry of the file, in file order.
  void add(const Tag_Index_Local& pair, const Id& id) {
    entries.push_back({id, texts.number_of(pair)});
  }
  // Sorts by id; pair numbers grow in file order, so each id's pairs stay
  // in file order.
  void finish() {
    std::sort(entries.begin(), entries.end(), [](const Entry& lhs, const Entry& rhs) {
      if (lhs.id < rhs.id) return true;
      if (rhs.id < lhs.id) return false;
      return lhs.pair < rhs.pair;
    });
    entries.shrink_to_fit();
    texts.shrink_to_fit();
  }

  // The entries of `id`, in file order.
  std::pair<const Entry*, const Entry*> of(const Id& id) const {
    const auto found = std::equal_range(
        entries.data(), entries.data() + entries.size(), Entry{id, 0},
        [](const Entry& lhs, const Entry& rhs) { return lhs.id < rhs.id; });
    return {found.first, found.second};
  }

  const Tag_Texts& pair_texts() const { return texts; }

  uint64_t footprint() const override {
    return sizeof(*this) + texts.footprint() + entries.capacity() * sizeof(Entry);
  }

 private:
  Tag_Texts texts;
  std::vector<Entry> entries;
};

// The mark of a coarse index asked for once. A coarse index whose decoded
// tags would not fit in the cache keeps a mark that says so, and is walked
// on every ask instead of being decoded again.
class Coarse_Tags_Asked final : public Decoded_Part {
 public:
  explicit Coarse_Tags_Asked(bool too_large_) : too_large(too_large_) {}
  uint64_t footprint() const override { return sizeof(*this); }

  const bool too_large;
};

#endif
