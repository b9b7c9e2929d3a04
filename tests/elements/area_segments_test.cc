// Cutting segments and ways into block cells (2^20 fixed-point units a
// side). Expected pieces were computed apart with Python integers.

#include "elements/area_segments.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// Position holds a latitude and a signed longitude as whole fixed-point numbers. Its equality and
// stream operators let EXPECT_EQ compare piece ends and print them when a check fails.
struct Position {
  uint32_t lat;
  int32_t lon;
  bool operator==(const Position& rhs) const { return lat == rhs.lat && lon == rhs.lon; }
};

std::ostream& operator<<(std::ostream& out, const Position& p) {
  return out << "(" << p.lat << ", " << p.lon << ")";
}

// Rebuilds the full coordinate of a stored point. The piece's block index supplies the upper word
// except its low byte, that byte comes from bits 32 to 39 of the point, and the low 32 bits are
// the lower word. The final XOR turns the decoded unsigned longitude back into a signed one.
Position decode(uint32_t block_index, uint64_t point) {
  const Quad_Coord coord(block_index | (uint32_t(point >> 32) & 0xFFu), uint32_t(point));
  return {decode_ilat(coord), int32_t(decode_ulon(coord) ^ 0x80000000u)};
}

std::vector<std::pair<Position, Position>> ends(const std::vector<Aligned_Segment>& pieces) {
  std::vector<std::pair<Position, Position>> result;
  for (const Aligned_Segment& piece : pieces)
    result.emplace_back(decode(piece.block_index, piece.first),
                        decode(piece.block_index, piece.second));
  return result;
}

// Flips the sign bit of the signed longitude to get the unsigned form encode_coord takes; this is
// the inverse of the last step in decode.
Quad_Coord coord(uint32_t lat, int32_t lon) { return encode_coord(lat, uint32_t(lon) ^ 0x80000000u); }

TEST(AlignedSegments, PiecesStayInOneCellAndJoinAtTheBorders) {
  struct Case {
    const char* what;
    Position a, b;
    std::vector<std::pair<Position, Position>> expected;
  };
  // Cell borders lie at multiples of 2^20 = 1048576. In latitude they are 964 · 2^20 = 1010827264,
  // 965 · 2^20 = 1011875840 and 966 · 2^20 = 1012924416. In unsigned longitude, 2239 · 2^20 = 2^31
  // + 200278016, which is signed 200278016. Each piece ends one unit short of a border, and the
  // next piece starts on it.
  const std::vector<Case> cases = {
      {"inside one cell keeps its direction",
       {1010100000, 200100000}, {1010000000, 200000000},
       {{{1010100000, 200100000}, {1010000000, 200000000}}}},
      {"along a meridian the pieces run south to north",
       {1012000000, 200000000}, {1010000000, 200000000},
       {{{1010000000, 200000000}, {1010827263, 200000000}},
        {{1010827264, 200000000}, {1011875839, 200000000}},
        {{1011875840, 200000000}, {1012000000, 200000000}}}},
      // A meridian part ends one unit west of the border at the latitude
      // interpolated there; a parallel piece ends one unit below its border
      // with the longitude of the border.
      {"five pieces across one meridian and three parallels",
       {1010000000, 200000000}, {1013000000, 200500000},
       {{{1010000000, 200000000}, {1010827263, 200137877}},
        {{1010827264, 200137877}, {1011668090, 200278015}},
        {{1011668096, 200278016}, {1011875839, 200312640}},
        {{1011875840, 200312640}, {1012924415, 200487402}},
        {{1012924416, 200487402}, {1013000000, 200500000}}}},
  };
  for (const Case& c : cases) {
    std::vector<Aligned_Segment> pieces;
    // These segments all expect false, in contrast to the true results in the antimeridian test
    // that follows.
    EXPECT_FALSE(Area::calc_aligned_segments(pieces, c.a.lat, c.a.lon, c.b.lat, c.b.lon)) << c.what;
    EXPECT_EQ(ends(pieces), c.expected) << c.what;
    // Every piece must use only the upper bits of block_index and keep each end within 40 bits.
    // This is the split that decode reverses.
    for (const Aligned_Segment& piece : pieces) {
      EXPECT_EQ(piece.block_index & 0xFFu, 0u) << c.what;
      EXPECT_EQ(piece.first >> 40, 0u) << c.what;
      EXPECT_EQ(piece.second >> 40, 0u) << c.what;
    }
  }
}

// As the case names show, longitudes are in units of 10^-7 degree, so ±1800000000 is ±180 degrees.
// A crossing segment returns true, and its pieces must reach both +180 and -180 at the crossing
// latitude. For the symmetric cases that latitude lies halfway between the ends.
TEST(AlignedSegments, ASegmentBetweenFarWestAndFarEastCrossesTheAntimeridian) {
  struct Case {
    const char* what;
    Position a, b;
    uint32_t crossing_lat;
  };
  const std::vector<Case> cases = {
      {"short step eastwards", {1010000000, 1799500000}, {1012000000, -1799500000}, 1011000000},
      {"short step westwards", {1012000000, -1799500000}, {1010000000, 1799500000}, 1011000000},
      {"160 degrees the short way", {1010000000, -1000000000}, {1012000000, 1000000000},
       1011000000},
      {"ends 360 degrees apart take the latitude at +180", {1010000000, -1800000000},
       {1012000000, 1800000000}, 1012000000},
  };
  for (const Case& c : cases) {
    std::vector<Aligned_Segment> pieces;
    EXPECT_TRUE(Area::calc_aligned_segments(pieces, c.a.lat, c.a.lon, c.b.lat, c.b.lon)) << c.what;
    bool meets_east = false, meets_west = false;
    for (const auto& [first, second] : ends(pieces)) {
      for (const Position& p : {first, second}) {
        meets_east |= p == Position{c.crossing_lat, 1800000000};
        meets_west |= p == Position{c.crossing_lat, -1800000000};
      }
    }
    EXPECT_TRUE(meets_east) << c.what;
    EXPECT_TRUE(meets_west) << c.what;
  }
  // The ends at -80 and 100 degrees lie exactly 180 degrees apart either way round, and the case
  // expects no crossing.
  std::vector<Aligned_Segment> pieces;
  EXPECT_FALSE(Area::calc_aligned_segments(pieces, 1010000000, -800000000, 1012000000, 1000000000))
      << "a west end east of -90 degrees goes the long way";
}

// The overload taking two point codes must give the same pieces as the one taking latitudes and
// signed longitudes. The segment used here crosses four cell borders.
TEST(AlignedSegments, PointCodeFormDecodesBothEnds) {
  std::vector<Aligned_Segment> from_codes, from_positions;
  const Quad_Coord a = coord(1010000000, 200000000);
  const Quad_Coord b = coord(1013000000, 200500000);
  Area::calc_aligned_segments(from_codes, point_code(a), point_code(b));
  Area::calc_aligned_segments(from_positions, 1010000000, 200000000, 1013000000, 200500000);
  EXPECT_EQ(from_codes, from_positions);
}

// cell_a and cell_b are the block indices of a and next_cell. next_cell lies 1100000 units east of
// a, more than the cell width of 2^20 = 1048576, so it falls in another cell.
TEST(WayToAreaBlocks, RunsInOneCellFormOneBlockAndStepsBecomeTwoPointBlocks) {
  const Quad_Coord a = coord(1010000000, 200000000);
  const Quad_Coord a2 = coord(1010000100, 200000200);
  const Quad_Coord a3 = coord(1010000300, 200000100);
  const Quad_Coord next_cell = coord(1010000000, 201100000);
  const uint32_t cell_a = block_index_of(a.upper_word);
  const uint32_t cell_b = block_index_of(next_cell.upper_word);
  struct Case {
    const char* what;
    std::vector<Quad_Coord> coords;
    bool odd;
    std::vector<std::pair<uint32_t, size_t>> points_per_block;  // in making order
  };
  // Fewer than two positions make no block, and a run inside one cell becomes one block. In the
  // step case, a and a2 form one two-point block, and the step from a2 to next_cell adds a
  // two-point piece in cell_a and another in cell_b.
  const std::vector<Case> cases = {
      {"no position", {}, false, {}},
      {"one position", {a}, false, {}},
      {"inside one cell", {a, a2, a3}, false, {{cell_a, 3}}},
      {"a run, a step, a lone point", {a, a2, next_cell}, false,
       {{cell_a, 2}, {cell_a, 2}, {cell_b, 2}}},
      {"across the antimeridian once",
       {coord(1010000000, 1799900000), coord(1010000000, -1799900000)}, true, {}},
  };
  for (const Case& c : cases) {
    std::map<Uint31_Index, std::vector<Area_Block>> blocks;
    // The return value is compared with odd. The case that crosses the antimeridian once expects
    // true and is only checked for two filled index entries.
    EXPECT_EQ(add_way_to_area_blocks(c.coords, 7, blocks), c.odd) << c.what;
    if (c.odd) {
      EXPECT_EQ(blocks.size(), 2u) << c.what;
      continue;
    }
    std::vector<std::pair<uint32_t, size_t>> made;
    for (const auto& entry : blocks)
      for (const Area_Block& block : entry.second) {
        EXPECT_EQ(block.id, 7u) << c.what;
        made.emplace_back(entry.first.value, block.points.size());
      }
    EXPECT_EQ(made, c.points_per_block) << c.what;
  }
}

// count is MAX_AREA_BLOCK_POINTS + 2 positions, and the test asserts that they all land under one
// index. The run must split into a full first block and a second of count − MAX + 1 = 3 points,
// which starts with the first block's last point. The segments then add up to (MAX − 1) + 2 =
// count − 1, so none is lost or doubled.
TEST(WayToAreaBlocks, AnOverlongRunIsSplitIntoStorableBlocksSharingEnds) {
  std::vector<Quad_Coord> coords;
  const size_t count = MAX_AREA_BLOCK_POINTS + 2;
  for (size_t i = 0; i < count; ++i)
    coords.push_back(coord(1010000000 + uint32_t(i % 1000), 200000000 + int32_t(i / 1000)));
  std::map<Uint31_Index, std::vector<Area_Block>> blocks;
  add_way_to_area_blocks(coords, 1, blocks);
  ASSERT_EQ(blocks.size(), 1u);
  const std::vector<Area_Block>& made = blocks.begin()->second;
  ASSERT_EQ(made.size(), 2u);
  EXPECT_EQ(made[0].points.size(), MAX_AREA_BLOCK_POINTS);
  EXPECT_EQ(made[1].points.front(), made[0].points.back());
  size_t segments = 0;
  for (const Area_Block& block : made) {
    segments += block.points.size() - 1;
    // Each block is serialised into a buffer of exactly size_of() bytes, and this must not throw
    // for either part.
    std::vector<unsigned char> bytes(block.size_of());
    EXPECT_NO_THROW(block.to_data(bytes.data()));
  }
  EXPECT_EQ(segments, count - 1);
}

}  // namespace
