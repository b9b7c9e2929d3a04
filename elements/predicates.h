#ifndef TESSEL_ELEMENTS_PREDICATES_H
#define TESSEL_ELEMENTS_PREDICATES_H

// Small read-only tests that collectors, the history merge and the map
// filters ask per element. `match` takes either a reader's Handle (the
// stored record, decoded only on demand) or a decoded element, current or
// historic.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "storage/block_backend_iterators.h"

namespace tessel::predicate_detail {

// The id of an element or of the record at a handle; a handle's id is read
// from the stored bytes without decoding the record.
template <typename Id, typename Object>
Id id_of(Handle<Object>& handle) {
  handle.update_ptr();
  return Id(static_cast<const void*>(handle.get_raw()));
}

template <typename Id, typename Element>
Id id_of(const Element& element) {
  return element.id;
}

}  // namespace tessel::predicate_detail

template <typename Object>
struct Trivial_Predicate {
  template <typename T>
  bool match(T&&) const {
    return true;
  }
};

template <typename Object, typename Predicate>
class Not_Predicate {
 public:
  explicit Not_Predicate(Predicate predicate_) : predicate(std::move(predicate_)) {}
  template <typename T>
  bool match(T& element) const {
    return !predicate.match(element);
  }

 private:
  Predicate predicate;
};

// The second predicate is asked only when the first accepted.
template <typename Object, typename First, typename Second>
class And_Predicate {
 public:
  And_Predicate(First first_, Second second_)
      : first(std::move(first_)), second(std::move(second_)) {}
  template <typename T>
  bool match(T& element) const {
    return first.match(element) && second.match(element);
  }

 private:
  First first;
  Second second;
};

// The second predicate is asked only when the first rejected.
template <typename Object, typename First, typename Second>
class Or_Predicate {
 public:
  Or_Predicate(First first_, Second second_)
      : first(std::move(first_)), second(std::move(second_)) {}
  template <typename T>
  bool match(T& element) const {
    return first.match(element) || second.match(element);
  }

 private:
  First first;
  Second second;
};

namespace tessel::predicate_detail {

// One bit per id of a long list, so that a reader that passes many more
// elements than the list holds mostly skips the binary search, whose cache
// misses would cost more than reading the elements. Ids close together get
// a bit each, which answers exactly; spread ids a bit per slot of a hash,
// where a clear bit proves an id absent.
class Id_Bits {
 public:
  template <typename Id>
  explicit Id_Bits(const std::vector<Id>& ids) {
    const auto [low, high] = std::minmax_element(
        ids.begin(), ids.end(), [](const Id& lhs, const Id& rhs) { return lhs.value < rhs.value; });
    lowest = uint64_t(low->value);
    // At most 64 bits per id, no more than the list itself takes.
    const uint64_t distance = uint64_t(high->value) - lowest;
    exact = distance / 64 < ids.size();
    if (exact) span = distance + 1;
    uint64_t bits = span;
    if (!exact) {
      // Eight to sixteen bits per id: about one in ten absent ids passes.
      uint32_t power = 6;
      while ((uint64_t(1) << power) < uint64_t(ids.size()) * 8) ++power;
      shift = 64 - power;
      bits = uint64_t(1) << power;
    }
    words.assign(bits / 64 + 1, 0);
    for (const Id& id : ids) {
      const uint64_t slot = slot_of(uint64_t(id.value));
      words[slot / 64] |= uint64_t(1) << (slot % 64);
    }
  }

  // Without a set bit the id is not listed; with one it is, if `exact`.
  bool has_bit(uint64_t id) const {
    if (exact && id - lowest >= span) return false;
    const uint64_t slot = slot_of(id);
    return (words[slot / 64] >> (slot % 64)) & 1;
  }
  bool is_exact() const { return exact; }

 private:
  uint64_t slot_of(uint64_t id) const {
    return exact ? id - lowest : (id * 0x9E3779B97F4A7C15ull) >> shift;
  }

  uint64_t lowest = 0;
  uint64_t span = 0;  // of the exact bits
  bool exact = false;
  uint32_t shift = 0;
  std::vector<uint64_t> words;
};

}  // namespace tessel::predicate_detail

// Accepts the elements whose id is in a list sorted ascending; the list
// must outlive the predicate. The expiry of a historic element plays no part.
template <typename Object>
class Id_Predicate {
 public:
  using Id = typename Object::Id_Type;

  explicit Id_Predicate(const std::vector<Id>& ids_) : ids(&ids_) {
    if (ids_.size() >= kBitsFrom)
      bits = std::make_shared<const tessel::predicate_detail::Id_Bits>(ids_);
    if (!ids_.empty()) {
      lowest = ids_.front();
      highest = ids_.back();
    }
  }
  template <typename T>
  bool match(T& element) const {
    const Id id = tessel::predicate_detail::id_of<Id>(element);
    // A reader of whole tiles meets mostly ids outside the list's span: a
    // way's nodes, say, among all nodes of the tiles they lie in.
    if (ids->empty() || id < lowest || highest < id) return false;
    if (bits) {
      if (!bits->has_bit(uint64_t(id.value))) return false;
      if (bits->is_exact()) return true;
    }
    return std::binary_search(ids->begin(), ids->end(), id);
  }

 private:
  // Shorter lists stay in the cache, where the search alone is fast.
  static constexpr size_t kBitsFrom = 4096;

  const std::vector<Id>* ids;
  Id lowest{};
  Id highest{};
  // Shared, so that copies of the predicate stay cheap.
  std::shared_ptr<const tessel::predicate_detail::Id_Bits> bits;
};

#endif
