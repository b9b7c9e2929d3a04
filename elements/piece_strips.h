#ifndef TESSEL_ELEMENTS_PIECE_STRIPS_H
#define TESSEL_ELEMENTS_PIECE_STRIPS_H

// Which pieces of outline in one block can answer for a longitude. A piece
// whose longitude range does not reach a position's longitude adds nothing
// to the position's crossing parity, nor to the tests of a way segment
// beside it; so the block's longitude span is cut into strips, each listing
// in the pieces' own order the pieces whose range meets it, and a test asks
// only the pieces of its strips. Order matters to callers that stop at the
// first deciding piece. The lists hold at most a few entries per piece.

#include <cstdint>
#include <vector>

#include "elements/area_block_tests.h"

class Piece_Strips {
 public:
  Piece_Strips() = default;
  // Pieces are the consecutive pairs of `points`.
  explicit Piece_Strips(const std::vector<Block_Point>& points);

  // The numbers of the pieces that may reach `lon`, ascending.
  const uint32_t* begin_at(int32_t lon) const { return pieces_.data() + starts_[strip_of(lon)]; }
  const uint32_t* end_at(int32_t lon) const { return pieces_.data() + starts_[strip_of(lon) + 1]; }

  // The numbers of the pieces that may meet the range west..east,
  // ascending, into `numbers`.
  void between(int32_t west, int32_t east, std::vector<uint32_t>& numbers) const;

  uint64_t held_bytes() const {
    return (starts_.capacity() + pieces_.capacity()) * sizeof(uint32_t);
  }

 private:
  // Monotone in the longitude, so a range maps to a run of strips.
  uint32_t strip_of(int32_t lon) const;

  uint32_t west_ = 0;  // biased (unsigned) longitude of the first strip
  unsigned shift_ = 0;
  uint32_t strip_count_ = 1;
  // Strip s lists pieces_[starts_[s]] up to pieces_[starts_[s + 1]].
  std::vector<uint32_t> starts_ = {0, 0};
  std::vector<uint32_t> pieces_ = {0};
};

#endif
