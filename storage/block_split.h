#ifndef TESSEL_STORAGE_BLOCK_SPLIT_H
#define TESSEL_STORAGE_BLOCK_SPLIT_H

// Where a run of index groups, about to be written in index order, is cut
// into blocks: as few blocks as a packing from the back needs, every group
// too large for a block alone in its own, and the other boundaries spread
// evenly by bytes rather than filling blocks greedily from the front.

#include <cstddef>
#include <cstdint>
#include <vector>

// Numbers (0-based) of the groups at which a new block begins, ascending.
// Group 0 never begins one. sizes holds each group's bytes; groups of size 0
// (indexes left without objects) take no part in the decision and stay in
// the block of the group before them.
std::vector<size_t> calc_split_positions(const std::vector<uint32_t>& sizes, uint32_t block_size);

// The same boundaries as indexes: [first, last) holds the index of each
// group in order; the index of every group that begins a block is appended
// to split.
template <typename Index, typename Iterator>
void calc_split_idxs(std::vector<Index>& split, const std::vector<uint32_t>& sizes, Iterator first,
                     const Iterator& last, uint32_t block_size) {
  const std::vector<size_t> positions = calc_split_positions(sizes, block_size);
  size_t group = 0;
  auto next = positions.begin();
  for (; first != last && next != positions.end(); ++first, ++group) {
    if (group == *next) {
      split.push_back(*first);
      ++next;
    }
  }
}

#endif
