/*
 * Indexes the pieces of one block by longitude: the constructor picks a power-of-two strip width
 * from the points' span and the piece count, counts every piece into each strip its longitude
 * range covers, turns the counts into offsets and fills one flat list. strip_of then maps a
 * longitude to its strip for begin_at, end_at and between.
 */
#include "elements/piece_strips.h"

#include <algorithm>

namespace {

// A few pieces per strip where they spread evenly. Long pieces are listed
// in every strip they cross; fewer, wider strips keep the lists within a
// few entries per piece.
constexpr uint32_t PIECES_PER_STRIP = 8;
constexpr uint32_t MAX_STRIPS = 256;
constexpr uint64_t ENTRIES_PER_PIECE = 4;

// Flipping the sign bit makes unsigned order follow signed order, so min and max over biased
// values give the westmost and eastmost longitudes.
uint32_t biased(int32_t lon) { return uint32_t(lon) ^ 0x80000000u; }

}  // namespace

Piece_Strips::Piece_Strips(const std::vector<Block_Point>& points) {
  const size_t count = points.size() / 2;
  if (count == 0) return;
  uint32_t west = UINT32_MAX, east = 0;
  for (size_t k = 0; k < 2 * count; ++k) {
    west = std::min(west, biased(points[k].lon));
    east = std::max(east, biased(points[k].lon));
  }
  west_ = west;
  const uint32_t wanted = uint32_t(std::min<size_t>(MAX_STRIPS, count / PIECES_PER_STRIP + 1));
  while (shift_ < 32 && (uint64_t(east - west) >> shift_) >= wanted) ++shift_;
  auto range = [&](size_t k, uint32_t& first, uint32_t& last) {
    const int32_t a = points[2 * k].lon, b = points[2 * k + 1].lon;
    first = strip_of(std::min(a, b));
    last = strip_of(std::max(a, b));
  };
  // Counted first, then filled in place.
  for (;;) {
    strip_count_ = uint32_t((uint64_t(east - west) >> shift_) + 1);
    starts_.assign(strip_count_ + 1, 0);
    uint64_t entries = 0;
    for (size_t k = 0; k < count; ++k) {
      uint32_t first, last;
      range(k, first, last);
      for (uint32_t s = first; s <= last; ++s) ++starts_[s + 1];
      entries += last - first + 1;
    }
    // Each extra shift roughly halves the strips; a single strip always ends the loop, since each
    // piece then has exactly one entry.
    if (strip_count_ == 1 || entries <= ENTRIES_PER_PIECE * count) break;
    ++shift_;
  }
  for (uint32_t s = 0; s < strip_count_; ++s) starts_[s + 1] += starts_[s];
  pieces_.assign(std::max<uint32_t>(starts_[strip_count_], 1), 0);
  std::vector<uint32_t> filled(starts_.begin(), starts_.end() - 1);
  for (size_t k = 0; k < count; ++k) {
    uint32_t first, last;
    range(k, first, last);
    for (uint32_t s = first; s <= last; ++s) pieces_[filled[s]++] = uint32_t(k);
  }
}

uint32_t Piece_Strips::strip_of(int32_t lon) const {
  const uint32_t value = biased(lon);
  if (value <= west_) return 0;
  return uint32_t(std::min<uint64_t>(uint64_t(value - west_) >> shift_, strip_count_ - 1));
}

void Piece_Strips::between(int32_t west, int32_t east, std::vector<uint32_t>& numbers) const {
  numbers.clear();
  const uint32_t first = strip_of(west), last = strip_of(east);
  for (uint32_t s = first; s <= last; ++s)
    numbers.insert(numbers.end(), pieces_.begin() + starts_[s], pieces_.begin() + starts_[s + 1]);
  // Within one strip the list is already ascending and unique; a piece that spans several strips
  // appears once in each, hence the sort and dedupe.
  if (first == last) return;
  std::sort(numbers.begin(), numbers.end());
  numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
}
