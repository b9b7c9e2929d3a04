#include "storage/block_split.h"

#include <algorithm>

namespace {

// A block boundary at offset with count blocks since the previous one.
struct Anchor {
  uint64_t offset;
  uint32_t count;
};

// The rule on groups that all have bytes; returns positions in this list.
std::vector<size_t> split_non_empty(const std::vector<uint64_t>& s, uint32_t block_size) {
  std::vector<size_t> result;
  const size_t n = s.size();
  if (n < 2) return result;
  const uint64_t cap = static_cast<uint32_t>(block_size - 4);
  uint64_t total = 0;
  for (uint64_t size : s) total += size;

  // Least offsets of the boundaries, from packing blocks greedily from the
  // back; ascending once reversed.
  std::vector<uint64_t> lower_bounds;
  {
    uint64_t cur = s[n - 1];
    uint64_t packed = 0;
    for (size_t i = n - 1; i-- > 0;) {
      if (cur + s[i] > cap) {
        packed += cur;
        lower_bounds.push_back(total - packed);
        cur = s[i];
      } else {
        cur += s[i];
      }
    }
    std::reverse(lower_bounds.begin(), lower_bounds.end());
  }

  // Boundaries before and after every oversized group, ending with the total.
  std::vector<uint64_t> forced;
  {
    uint64_t offset = s[0];
    bool after_oversized = s[0] > cap;
    for (size_t i = 1; i < n; ++i) {
      if (s[i] > cap) {
        forced.push_back(offset);
        after_oversized = true;
      } else if (after_oversized) {
        forced.push_back(offset);
        after_oversized = false;
      }
      offset += s[i];
    }
    forced.push_back(total);
  }

  // Between forced boundaries, keep the lower bounds that lie at or beyond
  // an even spreading as anchors.
  std::vector<Anchor> anchors;
  {
    size_t remaining = 0;
    uint64_t prev = 0;
    for (uint64_t p : forced) {
      size_t below = 0;
      while (remaining + below < lower_bounds.size() && lower_bounds[remaining + below] < p) ++below;
      const uint32_t blocks = static_cast<uint32_t>(below + 1);
      uint32_t last = 0;
      for (uint32_t j = 1; j < blocks; ++j) {
        const uint64_t lb = lower_bounds[remaining + j - 1];
        const uint64_t even = prev + ((p - prev) * j) / blocks;
        if (even <= lb) {
          anchors.push_back({lb, j - last});
          last = j;
        }
      }
      anchors.push_back({p, blocks - last});
      remaining = std::min(lower_bounds.size(), remaining + below + 1);
      prev = p;
    }
  }

  // Walk the groups, beginning a block when a group would pass the anchor
  // or the even target towards it.
  size_t anchor = 0;
  uint64_t target = anchors[0].offset / anchors[0].count;
  uint32_t emitted = 0;
  size_t new_blocks = 0;
  uint64_t end = 0;
  for (size_t i = 0; i < n; ++i) {
    end += s[i];
    bool began = false;
    if (end > anchors[anchor].offset && anchor + 1 < anchors.size()) {
      const uint64_t passed = anchors[anchor].offset;
      ++anchor;
      emitted = 0;
      target = passed + (anchors[anchor].offset - passed) / anchors[anchor].count;
      began = true;
    } else if (end > target && anchors[anchor].count > emitted + 1) {
      ++emitted;
      const uint64_t begin = end - s[i];
      target = begin + (anchors[anchor].offset - begin) / (anchors[anchor].count - emitted);
      began = true;
    }
    if (!began) continue;
    result.push_back(i);
    ++new_blocks;
    if (new_blocks < lower_bounds.size()) target = std::max(target, lower_bounds[new_blocks]);
  }
  return result;
}

}  // namespace

std::vector<size_t> calc_split_positions(const std::vector<uint32_t>& sizes, uint32_t block_size) {
  // Groups of size 0 next to oversized ones would repeat offsets and could
  // close a block with no group in it, or overfill one; leave them out and
  // map the boundaries back.
  std::vector<uint64_t> non_empty;
  std::vector<size_t> original;
  for (size_t i = 0; i < sizes.size(); ++i) {
    if (sizes[i] == 0) continue;
    non_empty.push_back(sizes[i]);
    original.push_back(i);
  }
  std::vector<size_t> positions = split_non_empty(non_empty, block_size);
  for (size_t& pos : positions) pos = original[pos];
  return positions;
}
