// The strips must list every piece whose longitude range reaches a
// longitude, in the pieces' own order: a piece left out would change a
// crossing parity, one out of order the first deciding answer of a way.

#include "elements/piece_strips.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

bool reaches(const std::vector<Block_Point>& points, size_t piece, int32_t west, int32_t east) {
  const int32_t a = points[2 * piece].lon, b = points[2 * piece + 1].lon;
  return std::min(a, b) <= east && west <= std::max(a, b);
}

// Pieces in a block 2^20 units wide: short ones spread over it, long ones
// across the whole block (spokes of a star), and pieces along a meridian.
std::vector<Block_Point> pieces(size_t short_count, size_t long_count, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int32_t> lon(-(1 << 20), 0);
  std::uniform_int_distribution<int32_t> step(-300, 300);
  std::vector<Block_Point> points;
  for (size_t k = 0; k < short_count; ++k) {
    const int32_t west = lon(random);
    const int32_t east = k % 5 == 0 ? west : std::clamp(west + step(random), -(1 << 20), 0);
    points.push_back({uint32_t(k), west});
    points.push_back({uint32_t(k + 1), east});
  }
  for (size_t k = 0; k < long_count; ++k) {
    points.push_back({uint32_t(k), -(1 << 20) + int32_t(k)});
    points.push_back({uint32_t(k), -int32_t(k)});
  }
  return points;
}

TEST(Piece_Strips, ListEveryPieceThatReachesALongitudeInOrder) {
  struct Case {
    const char* what;
    size_t short_count;
    size_t long_count;
  };
  const Case cases[] = {
      {"no pieces", 0, 0},
      {"one piece", 1, 0},
      {"a few short pieces", 7, 0},
      {"thousands of short pieces", 5000, 0},
      {"short pieces and some across the block", 3000, 40},
      {"only pieces across the block", 0, 500},
  };
  std::mt19937 random(7);
  std::uniform_int_distribution<int32_t> probe(-(1 << 20) - 10, 10);
  for (const Case& c : cases) {
    const std::vector<Block_Point> points = pieces(c.short_count, c.long_count, 11);
    const size_t count = points.size() / 2;
    const Piece_Strips strips(points);
    std::vector<uint32_t> listed;
    for (int round = 0; round < 2000; ++round) {
      int32_t west = probe(random), east = probe(random);
      if (round % 3 == 0 && count > 0) west = east = points[random() % points.size()].lon;
      if (west > east) std::swap(west, east);

      const std::vector<uint32_t> at(strips.begin_at(west), strips.end_at(west));
      EXPECT_TRUE(std::is_sorted(at.begin(), at.end())) << c.what;
      for (size_t k = 0; k < count; ++k)
        if (reaches(points, k, west, west))
          EXPECT_TRUE(std::binary_search(at.begin(), at.end(), uint32_t(k)))
              << c.what << ": piece " << k << " at " << west;

      strips.between(west, east, listed);
      EXPECT_TRUE(std::adjacent_find(listed.begin(), listed.end(),
                                     [](uint32_t a, uint32_t b) { return a >= b; }) == listed.end())
          << c.what;
      for (size_t k = 0; k < count; ++k)
        if (reaches(points, k, west, east))
          EXPECT_TRUE(std::binary_search(listed.begin(), listed.end(), uint32_t(k)))
              << c.what << ": piece " << k << " in " << west << ".." << east;
    }
    // Long pieces may not make the lists grow with the strips.
    EXPECT_LE(strips.held_bytes(), (4 * count + 300) * 2 * sizeof(uint32_t) + 64) << c.what;
  }
}

}  // namespace
