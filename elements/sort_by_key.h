#ifndef TESSEL_ELEMENTS_SORT_BY_KEY_H
#define TESSEL_ELEMENTS_SORT_BY_KEY_H

// Stable sort of a long list by an unsigned 64-bit key, such as the ids of
// a large answer. A radix sort, one pass per byte in which the keys differ:
// ids of one town share their high bytes, so a few linear passes replace
// the n log n comparisons (and cache misses) of a merge sort.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "elements/huge_page_lists.h"

// Below this length the histograms cost more than a comparison sort.
constexpr size_t RADIX_SORT_FROM = 1024;

// Orders `items` by key(item), equal keys in the order they came.
template <typename T, typename Key>
void stable_sort_by_key(std::vector<T>& items, const Key& key) {
  const size_t n = items.size();
  if (n < RADIX_SORT_FROM) {
    std::stable_sort(items.begin(), items.end(),
                     [&key](const T& lhs, const T& rhs) { return key(lhs) < key(rhs); });
    return;
  }
  constexpr int kBytes = 8;
  std::vector<std::array<size_t, 256>> counts(kBytes);
  for (auto& histogram : counts) histogram.fill(0);
  for (const T& item : items) {
    const uint64_t value = key(item);
    for (int byte = 0; byte < kBytes; ++byte) ++counts[byte][(value >> (8 * byte)) & 0xff];
  }
  std::vector<T> buffer;
  reserve_on_huge_pages(buffer, n);
  buffer.resize(n);
  std::vector<T>* from = &items;
  std::vector<T>* to = &buffer;
  const uint64_t first = key(items.front());
  for (int byte = 0; byte < kBytes; ++byte) {
    // A byte that all keys share leaves the order as it is.
    if (counts[byte][(first >> (8 * byte)) & 0xff] == n) continue;
    std::array<size_t, 256> place;
    size_t sum = 0;
    for (int digit = 0; digit < 256; ++digit) {
      place[digit] = sum;
      sum += counts[byte][digit];
    }
    for (T& item : *from) (*to)[place[(key(item) >> (8 * byte)) & 0xff]++] = std::move(item);
    std::swap(from, to);
  }
  if (from != &items) items.swap(buffer);
}

#endif
